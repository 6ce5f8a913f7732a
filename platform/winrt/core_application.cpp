// The application view life cycle and the core window. The window is an SDL2 window when a
// display is available and SDL can start its video subsystem; otherwise a headless window
// that raises no input events.
#include <winrt/ui/core_application.h>

#include <cstdlib>
#include <memory>

#include <SDL.h>

namespace winrt_ui
{

static CoreWindow *current_window;
static bool exit_requested;
static std::vector<std::function<void()>> suspending_handlers;
static std::vector<std::function<void()>> resuming_handlers;

bool display_available(void)
{
    const char *x = std::getenv("DISPLAY");
    const char *w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

CoreWindow::CoreWindow() : dispatcher_(this), sdl_window_(nullptr), sdl_inited_(false), width_(640), height_(480)
{
    if (display_available() && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
    {
        sdl_inited_ = true;
        sdl_window_ = SDL_CreateWindow("Quorvane", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width_, height_,
                                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
        if (!sdl_window_)
        {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            sdl_inited_ = false;
        }
    }
    current_window = this;
}

CoreWindow::~CoreWindow()
{
    if (sdl_window_)
        SDL_DestroyWindow((SDL_Window *)sdl_window_);
    if (sdl_inited_)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (current_window == this)
        current_window = nullptr;
}

bool CoreWindow::TryResizeView(int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    if (sdl_window_)
    {
        SDL_SetWindowSize((SDL_Window *)sdl_window_, width, height);
        int w = width, h = height;
        SDL_GetWindowSize((SDL_Window *)sdl_window_, &w, &h);
        width_ = w;
        height_ = h;
    }
    else
    {
        width_ = width;
        height_ = height;
    }
    return true;
}

void CoreWindow::SetFullScreen(bool fullscreen)
{
    if (sdl_window_ && fullscreen != fullscreen_)
    {
        SDL_SetWindowFullscreen((SDL_Window *)sdl_window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        SDL_GetWindowSize((SDL_Window *)sdl_window_, &width_, &height_);
    }
    fullscreen_ = fullscreen;
}

void CoreWindow::SetPointerCursor(bool arrow)
{
    pointer_visible_ = arrow;
    if (sdl_window_)
        SDL_ShowCursor(arrow ? SDL_ENABLE : SDL_DISABLE);
}

float CoreWindow::LogicalDpi() const
{
    float dpi = 0.0f;
    if (sdl_window_)
    {
        int index = SDL_GetWindowDisplayIndex((SDL_Window *)sdl_window_);
        if (index < 0 || SDL_GetDisplayDPI(index, nullptr, &dpi, nullptr) != 0)
            dpi = 0.0f;
    }
    return dpi > 0.0f ? dpi : 96.0f;
}

void CoreWindow::ScreenSize(int *width, int *height) const
{
    int w = width_, h = height_;
    if (sdl_window_)
    {
        SDL_DisplayMode mode;
        int index = SDL_GetWindowDisplayIndex((SDL_Window *)sdl_window_);
        if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0)
        {
            w = mode.w;
            h = mode.h;
        }
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

CoreWindow *CoreWindow::GetForCurrentThread()
{
    return current_window;
}

template <typename Handlers, typename... Args> static void raise(Handlers &handlers, Args &&...args)
{
    for (auto &h : handlers)
        h(args...);
}

static uint16_t sdl_modifiers(uint16_t mod)
{
    uint16_t out = 0;
    if (mod & KMOD_SHIFT)
        out |= 0x01;
    if (mod & KMOD_CTRL)
        out |= 0x02;
    if (mod & KMOD_ALT)
        out |= 0x04;
    if (mod & KMOD_GUI)
        out |= 0x08;
    if (mod & KMOD_CAPS)
        out |= 0x20;
    return out;
}

void CoreWindow::pump()
{
    if (!sdl_window_)
        return;
    SDL_Event ev;
    while (SDL_PollEvent(&ev))
    {
        switch (ev.type)
        {
        case SDL_QUIT:
            raise(Closed);
            break;
        case SDL_WINDOWEVENT:
            switch (ev.window.event)
            {
            case SDL_WINDOWEVENT_CLOSE:
                raise(Closed);
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                width_ = ev.window.data1;
                height_ = ev.window.data2;
                raise(SizeChanged, width_, height_);
                break;
            case SDL_WINDOWEVENT_SHOWN:
                raise(VisibilityChanged, true);
                break;
            case SDL_WINDOWEVENT_HIDDEN:
                raise(VisibilityChanged, false);
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                raise(Activated, true);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                raise(Activated, false);
                break;
            default:
                break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        {
            KeyEventArgs args{ev.type == SDL_KEYDOWN, (uint32_t)ev.key.keysym.sym, 0,
                              sdl_modifiers(ev.key.keysym.mod)};
            if (args.down)
                raise(KeyDown, args);
            else
                raise(KeyUp, args);
            break;
        }
        case SDL_MOUSEMOTION:
        {
            PointerEventArgs args{ev.motion.x, ev.motion.y, 0, 0, ev.motion.state};
            raise(PointerMoved, args);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        {
            PointerEventArgs args{ev.button.x, ev.button.y, 0, 0, (uint32_t)SDL_BUTTON(ev.button.button)};
            if (ev.type == SDL_MOUSEBUTTONDOWN)
                raise(PointerPressed, args);
            else
                raise(PointerReleased, args);
            break;
        }
        case SDL_MOUSEWHEEL:
        {
            PointerEventArgs args{0, 0, ev.wheel.x * 120, ev.wheel.y * 120, 0};
            raise(PointerWheelChanged, args);
            break;
        }
        default:
            break;
        }
    }
}

void CoreDispatcher::ProcessEvents(CoreProcessEventsOption)
{
    if (window_)
        window_->pump();
}

void CoreApplication_Exit(void)
{
    exit_requested = true;
}

bool CoreApplication_ExitRequested(void)
{
    return exit_requested;
}

std::vector<std::function<void()>> &CoreApplication_Suspending(void)
{
    return suspending_handlers;
}

std::vector<std::function<void()>> &CoreApplication_Resuming(void)
{
    return resuming_handlers;
}

// Each view operation turns a platform error raised inside it into its result code.
template <typename F> static HRESULT guarded(F &&f)
{
    try
    {
        return f();
    }
    catch (const platform_error &e)
    {
        return e.code;
    }
}

HRESULT CoreApplication_Run(IFrameworkViewSource *source)
{
    if (!source)
        return E_FAIL;
    std::unique_ptr<IFrameworkView> view(source->CreateView());
    if (!view)
        return E_FAIL;
    CoreApplicationView app_view;
    std::unique_ptr<CoreWindow> window(new CoreWindow());
    HRESULT first = S_OK;
    auto keep = [&first](HRESULT hr) {
        if (first == S_OK && hr != S_OK)
            first = hr;
    };
    keep(guarded([&] { return view->Initialize(&app_view); }));
    keep(guarded([&] { return view->SetWindow(window.get()); }));
    keep(guarded([&] { return view->Load(""); }));
    keep(guarded([&] { return view->Run(); }));
    keep(guarded([&] { return view->Uninitialize(); }));
    view.reset();
    window.reset();
    return first;
}

} // namespace winrt_ui
