/*
 * Turns the option texts the frontend answers into the numeric globals that the renderer, the CPU
 * emulation and the input code work with. Texts are fetched through the environment callback, and
 * an unanswered option generally leaves its global as it was. update_variables drives this: at
 * startup it reads the settings in an order that later ones depend on, then stores the texts as a
 * baseline; on later calls it compares against that baseline and tells the player what has to
 * wait. In both cases the input options are gathered into a struct and handed to a callback. The
 * remaining functions shape the definition table for the frontend, as core options or as a legacy
 * list, and copy the renderer globals out.
 */
#include "vantric/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "custom/input/input_plugin.h"
#include "device/r4300/tlb.h"
#include "device/rcp/vi/vi_controller.h"
#include "main/main.h"
#include "plugin/plugin.h"
#include "vantric/vantric_glue.h"

#include "vantric/option_defs.inc"

// Zero until an option is read. They keep their values between starts, so an option that goes
// unanswered at a second start still holds what the first one set.
uint32_t bilinearMode, EnableHybridFilter, EnableDitheringPattern, EnableDitheringQuantization,
    RDRAMImageDitheringMode, EnableFXAA, MultiSampling, EnableFullspeed, EnableLODEmulation,
    EnableFBEmulation, EnableN64DepthCompare, EnableCopyColorToRDRAM, EnableCopyDepthToRDRAM,
    EnableHWLighting, CorrectTexrectCoords, BackgroundMode, enableNativeResTexrects, txFilterMode,
    txEnhancementMode, txFilterIgnoreBG, txHiresEnable, EnableTxCacheCompression,
    txHiresFullAlphaChannel, MaxTxCacheSize, enableLegacyBlending, EnableFragmentDepthWrite,
    EnableShadersStorage, EnableTextureCache, EnableEnhancedTextureStorage,
    EnableEnhancedHighResStorage, EnableCopyAuxToRDRAM, AspectRatio, EnableNativeResFactor,
    EnableOverscan, OverscanTop, OverscanLeft, OverscanRight, OverscanBottom;

namespace
{

// Null covers three cases alike: no callback set yet, a frontend that does not know the key, and a
// key without a value. Callers take null as "leave the setting alone", or as a default where they
// say so. An empty text is not null and comes back as it is.
const char *get_option(const char *key)
{
    if (environ_cb == nullptr)
    {
        return nullptr;
    }
    vexa_variable var = {key, nullptr};
    if (!environ_cb(VEXA_ENVIRONMENT_GET_VARIABLE, &var) || var.value == nullptr)
    {
        return nullptr;
    }
    return var.value;
}

// The whole text has to match, case included, so "16:9" does not match "16:9 adjusted". Neither
// pointer may be null.
bool is(const char *v, const char *text)
{
    return std::strcmp(v, text) == 0;
}

// Reads digits up to the first other character: "640x480" gives 640. A text that does not begin
// with a number gives 0, which callers cannot tell from a real "0".
uint32_t leading_number(const char *v)
{
    return static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
}

// 0 for the given text, else 1.
void zero_for(const char *key, const char *zero_text, uint32_t *global)
{
    if (const char *v = get_option(key))
    {
        *global = is(v, zero_text) ? 0 : 1;
    }
}

// A text without a leading number stores 0; no answer stores nothing.
void number(const char *key, uint32_t *global)
{
    if (const char *v = get_option(key))
    {
        *global = leading_number(v);
    }
}

// Texts and values pair up by index, and sharing N makes arrays of different lengths a compile
// error. The fallback is for an answered text that is not in the list; with no answer the global
// keeps its value and the fallback is not used.
template <size_t N>
void choice(const char *key, const char *const (&texts)[N], const uint32_t (&values)[N],
            uint32_t fallback, uint32_t *global)
{
    if (const char *v = get_option(key))
    {
        for (size_t i = 0; i < N; ++i)
        {
            if (is(v, texts[i]))
            {
                *global = values[i];
                return;
            }
        }
        *global = fallback;
    }
}

// Maps the option's text to the number the input code's C button globals take. An unknown text
// gives back `current`, so a caller can pass a value outside the ids to recognise that case.
int cbutton_id(const char *v, int current)
{
    if (is(v, "C1"))
        return 8;
    if (is(v, "C2"))
        return 1;
    if (is(v, "C3"))
        return 0;
    if (is(v, "C4"))
        return 9;
    return current;
}

void log_info(const char *text)
{
    (void)text;
}

// Options that a running game takes at once; every other one is read when the game starts.
bool applies_at_once(const char *key)
{
    // Has to hold the same keys as read_input_options reads. A key listed here but not read there
    // would have its change neither applied nor announced; one read there but missing here would
    // be applied and still announced as waiting for the next start.
    static const char *const keys[] = {"kolvinar-pak1",
                                       "kolvinar-pak2",
                                       "kolvinar-pak3",
                                       "kolvinar-pak4",
                                       "kolvinar-astick-deadzone",
                                       "kolvinar-astick-sensitivity",
                                       "kolvinar-r-cbutton",
                                       "kolvinar-l-cbutton",
                                       "kolvinar-d-cbutton",
                                       "kolvinar-u-cbutton",
                                       "kolvinar-alt-map"};
    for (const char *k : keys)
    {
        if (is(key, k))
        {
            return true;
        }
    }
    return false;
}

const char k_next_start_note[] = "Takes effect when the game starts again.";

// The values the running game started with, and the changes the player has been told about.
std::map<std::string, std::string> started_with;
// Maps an option's key to the value last announced for it, so going from one new value to another
// is announced again.
std::map<std::string, std::string> told;

// Rebuilds the baseline for the game now starting and forgets earlier announcements. Options that
// apply at once, and those without an answer, get no entry, which is how
// tell_of_changes_for_next_start knows to pass over them. The values are stored as strings of
// their own, so the comparison does not depend on how long the frontend keeps its text.
void remember_started_values(void)
{
    started_with.clear();
    told.clear();
    for (const vexa_core_option_definition *d = option_defs_us; d->key != nullptr; ++d)
    {
        const char *v = applies_at_once(d->key) ? nullptr : get_option(d->key);
        if (v != nullptr)
        {
            started_with[d->key] = v;
        }
    }
}

// A change to an option read at start does nothing until the next start: the player is told so,
// once for each new value. The frontend shows one message at a time, so the options changed
// together are told in one: each by its name while the names fit on a line, else by their count.
void tell_of_changes_for_next_start(void)
{
    std::vector<const char *> changed;
    for (const vexa_core_option_definition *d = option_defs_us; d->key != nullptr; ++d)
    {
        auto start = started_with.find(d->key);
        const char *v = start != started_with.end() ? get_option(d->key) : nullptr;
        // The comparison is on text, not on the number derived from it.
        if (v == nullptr || start->second == v)
        {
            // Back at the started value, the announcement is forgotten. Started with "True", a
            // change to "False" is told; after a return to "True", a second change to "False" is
            // told again.
            told.erase(d->key);
            continue;
        }
        auto said = told.find(d->key);
        // This value was announced on an earlier call and still waits for the next start.
        if (said != told.end() && said->second == v)
        {
            continue;
        }
        told[d->key] = v;
        // The description is what the player sees in the menu; the key stands in when there is
        // none.
        changed.push_back(d->desc != nullptr ? d->desc : d->key);
    }
    if (changed.empty())
    {
        return;
    }
    // Counts the joined names with their separators, not the sentence added after them. Two names
    // of 25 characters make 52 and are listed; two of 30 make 62 and become "2 options".
    constexpr size_t names_fit = 60;
    std::string names;
    for (const char *name : changed)
    {
        names += names.empty() ? "" : ", ";
        names += name;
    }
    std::string text;
    // A single name is shown whatever its length, since a count of one would tell the player
    // nothing.
    if (changed.size() == 1)
    {
        text = names + ": the change takes effect when the game starts again";
    }
    else if (names.size() <= names_fit)
    {
        text = names + ": the changes take effect when the game starts again";
    }
    else
    {
        text = std::to_string(changed.size()) +
               " options: the changes take effect when the game starts again";
    }
    // The message points into `text`, which therefore has to stay alive and unchanged until the
    // callback returns.
    vexa_message msg = {text.c_str(), 180};
    // No null check is needed: a change is found only after get_option has had an answer through
    // this same callback.
    environ_cb(VEXA_ENVIRONMENT_SET_MESSAGE, &msg);
}

// C3 has the id 0, so an unknown text is marked by -1 and the test is for 0 or more, not for
// nonzero. Unknown and unanswered both end as an empty optional, which keeps the current button.
std::optional<int> cbutton_option(const char *key)
{
    const char *t = get_option(key);
    const int id = t != nullptr ? cbutton_id(t, -1) : -1;
    return id >= 0 ? std::optional<int>(id) : std::nullopt;
}

} // namespace

const vexa_core_option_definition *option_defs_for_frontend(void)
{
    // Owns the extended help texts that `defs` points into. Both are static, so the returned array
    // stays valid after the call.
    static std::vector<std::string> infos;
    static std::vector<vexa_core_option_definition> defs;
    // The copied end entry makes `defs` non-empty even for an empty table, so this test is enough
    // to tell that it has been built.
    if (!defs.empty())
    {
        return defs.data();
    }
    size_t n = 0;
    while (option_defs_us[n].key != nullptr)
    {
        ++n;
    }
    // The pointers taken with c_str() below need the strings to stay in place. Without the
    // reservation, push_back could move them and leave earlier entries pointing at freed memory.
    infos.reserve(n);
    // One more than n, to copy the entry with the null key that ends the table.
    defs.assign(option_defs_us, option_defs_us + n + 1);
    for (size_t i = 0; i < n; ++i)
    {
        if (applies_at_once(defs[i].key))
        {
            continue;
        }
        std::string info = defs[i].info != nullptr ? defs[i].info : "";
        if (!info.empty())
        {
            // Joins the note as a new sentence: "Sets the size" gets ". " first, "Sets the size."
            // just a space. A missing or empty help text becomes the note alone.
            info += info.back() == '.' ? " " : ". ";
        }
        infos.push_back(info + k_next_start_note);
        defs[i].info = infos.back().c_str();
    }
    return defs.data();
}

input_option_values read_input_options(void)
{
    input_option_values v;
    if (const char *t = get_option("kolvinar-astick-deadzone"))
    {
        // Scales the number and drops the fraction: "15" gives 15 * 327.68 = 4915.2, stored as
        // 4915.
        v.deadzone = static_cast<int>(leading_number(t) * 327.68);
    }
    if (const char *t = get_option("kolvinar-astick-sensitivity"))
    {
        v.sensitivity = static_cast<int>(leading_number(t));
    }
    v.r_cbutton = cbutton_option("kolvinar-r-cbutton");
    v.l_cbutton = cbutton_option("kolvinar-l-cbutton");
    v.d_cbutton = cbutton_option("kolvinar-d-cbutton");
    v.u_cbutton = cbutton_option("kolvinar-u-cbutton");
    if (const char *t = get_option("kolvinar-alt-map"))
    {
        // Anything other than "False" turns the mapping on.
        v.alternate_mapping = !is(t, "False");
    }
    static const char *const paks[4] = {"kolvinar-pak1", "kolvinar-pak2", "kolvinar-pak3",
                                        "kolvinar-pak4"};
    for (int i = 0; i < 4; ++i)
    {
        const char *t = get_option(paks[i]);
        // An empty text counts as no answer and leaves the 0 that apply_input_options skips. Other
        // texts than "rumble" and "memory" give 1, so an answered port is never 0.
        if (t != nullptr && t[0] != '\0')
        {
            v.pak_types[i] = is(t, "rumble") ? 5 : (is(t, "memory") ? 2 : 1);
        }
    }
    return v;
}

// An empty optional falls back to the global's own value, so the assignment changes nothing for
// it.
void apply_input_options(const input_option_values &v)
{
    astick_deadzone = v.deadzone.value_or(astick_deadzone);
    astick_sensitivity = v.sensitivity.value_or(astick_sensitivity);
    r_cbutton = v.r_cbutton.value_or(r_cbutton);
    l_cbutton = v.l_cbutton.value_or(l_cbutton);
    d_cbutton = v.d_cbutton.value_or(d_cbutton);
    u_cbutton = v.u_cbutton.value_or(u_cbutton);
    alternate_mapping = v.alternate_mapping.value_or(alternate_mapping);
    for (int i = 0; i < 4; ++i)
    {
        if (v.pak_types[i] == 0)
        {
            continue;
        }
        // The pak type goes to one place: the bound controller if the port has one, else
        // pad_pak_types, which is not updated for a bound port.
        if (controller[i] != nullptr)
        {
            controller[i]->Plugin = v.pak_types[i];
        }
        else
        {
            pad_pak_types[i] = v.pak_types[i];
        }
    }
}

// The order of the startup reads matters: the renderer comes before the RSP, frame duping and
// framebuffer emulation before the full speed override, and the aspect and native resolution
// factor before the screen size. Moving one past its dependent makes the latter work with a value
// from before this start.
void update_variables(bool startup, void (*apply)(const input_option_values &))
{
    if (startup)
    {
        const char *v = get_option("kolvinar-rdp-plugin");
        // No answer and an empty text both choose the built-in renderer. An unknown text connects
        // nothing here and leaves the current type for the checks below.
        if (v == nullptr || v[0] == '\0' || is(v, "lumenar64"))
        {
            plugin_connect_rdp_api(RDP_PLUGIN_LUMENAR64);
        }
        else if (is(v, "ferrow"))
        {
            plugin_connect_rdp_api(RDP_PLUGIN_FERROW);
        }
        else if (is(v, "tandrel"))
        {
            plugin_connect_rdp_api(RDP_PLUGIN_TANDREL);
        }
        v = get_option("kolvinar-rsp-plugin");
        if (v != nullptr && is(v, "skarn"))
        {
            plugin_connect_rsp_api(RSP_PLUGIN_SKARN);
        }
        else if (v != nullptr && is(v, "tandrel"))
        {
            plugin_connect_rsp_api(RSP_PLUGIN_TANDREL);
        }
        else if (v == nullptr || v[0] == '\0' || is(v, "hle"))
        {
            // The HLE RSP is paired with Lumenar64, so a different renderer chosen above is
            // replaced before the RSP is connected.
            if (current_rdp_type == RDP_PLUGIN_FERROW || current_rdp_type == RDP_PLUGIN_TANDREL)
            {
                log_info("Requested Ferrow but no LLE RSP available, falling back to Lumenar64!\n");
                plugin_connect_rdp_api(RDP_PLUGIN_LUMENAR64);
            }
            plugin_connect_rsp_api(RSP_PLUGIN_HLE);
        }
        // Neither the other renderers nor the other RSP emulations are part of this core:
        // fall back to the built-in ones rather than run without.
        if (current_rdp_type != RDP_PLUGIN_LUMENAR64)
        {
            current_rdp_type = RDP_PLUGIN_LUMENAR64;
        }
        if (current_rsp_type != RSP_PLUGIN_HLE)
        {
            current_rsp_type = RSP_PLUGIN_HLE;
        }

        if (const char *t = get_option("kolvinar-ThreadedRenderer"))
        {
            EnableThreadedRenderer = is(t, "True") ? 1 : 0;
        }
        // The threaded renderer's machine never asks the frontend to poll: the frontend polls
        // before each frame instead.
        if (current_rdp_type == RDP_PLUGIN_LUMENAR64 && EnableThreadedRenderer &&
            environ_cb != nullptr)
        {
            unsigned poll_type = 1;
            environ_cb(VEXA_ENVIRONMENT_POLL_TYPE_OVERRIDE, &poll_type);
        }
        if (const char *t = get_option("kolvinar-BilinearMode"))
        {
            bilinearMode = is(t, "3point") ? 0 : 1;
        }
        zero_for("kolvinar-HybridFilter", "False", &EnableHybridFilter);
        zero_for("kolvinar-DitheringPattern", "False", &EnableDitheringPattern);
        zero_for("kolvinar-DitheringQuantization", "False", &EnableDitheringQuantization);
        {
            // Position in the list decides the value: "Bayer" gives 1, "BlueNoise" 3, and a text
            // not listed, such as "False", gives 0.
            static const char *const t[] = {"Bayer", "MagicSquare", "BlueNoise"};
            static const uint32_t n[] = {1, 2, 3};
            choice("kolvinar-RDRAMImageDitheringMode", t, n, 0, &RDRAMImageDitheringMode);
        }
        number("kolvinar-FXAA", &EnableFXAA);
        number("kolvinar-MultiSampling", &MultiSampling);
        zero_for("kolvinar-FrameDuping", "False", &EnableFrameDuping);
        zero_for("kolvinar-Framerate", "Original", &EnableFullspeed);
        if (const char *t = get_option("kolvinar-virefresh"))
        {
            // 0 stands for "Auto"; a number is taken as the override itself.
            CountPerScanlineOverride = is(t, "Auto") ? 0 : leading_number(t);
        }
        zero_for("kolvinar-EnableLODEmulation", "False", &EnableLODEmulation);
        zero_for("kolvinar-EnableFBEmulation", "False", &EnableFBEmulation);
        {
            static const char *const t[] = {"Compatible", "True"};
            static const uint32_t n[] = {2, 1};
            choice("kolvinar-EnableN64DepthCompare", t, n, 0, &EnableN64DepthCompare);
        }
        {
            static const char *const t[] = {"TripleBuffer", "Async", "Sync"};
            static const uint32_t n[] = {3, 2, 1};
            choice("kolvinar-EnableCopyColorToRDRAM", t, n, 0, &EnableCopyColorToRDRAM);
        }
        {
            static const char *const t[] = {"Software", "FromMem"};
            static const uint32_t n[] = {2, 1};
            choice("kolvinar-EnableCopyDepthToRDRAM", t, n, 0, &EnableCopyDepthToRDRAM);
        }
        zero_for("kolvinar-EnableHWLighting", "False", &EnableHWLighting);
        {
            static const char *const t[] = {"Force", "Auto"};
            static const uint32_t n[] = {2, 1};
            choice("kolvinar-CorrectTexrectCoords", t, n, 0, &CorrectTexrectCoords);
        }
        zero_for("kolvinar-BackgroundMode", "OnePiece", &BackgroundMode);
        if (const char *t = get_option("kolvinar-EnableNativeResTexrects"))
        {
            // Unlike choice(), an unknown text here keeps the earlier value.
            if (is(t, "False") || is(t, "Disabled"))
                enableNativeResTexrects = 0;
            else if (is(t, "Optimized"))
                enableNativeResTexrects = 1;
            else if (is(t, "Unoptimized"))
                enableNativeResTexrects = 2;
        }
        {
            static const char *const t[] = {"Smooth filtering 1", "Smooth filtering 2",
                                            "Smooth filtering 3", "Smooth filtering 4",
                                            "Sharp filtering 1",  "Sharp filtering 2"};
            static const uint32_t n[] = {1, 2, 3, 4, 5, 6};
            choice("kolvinar-txFilterMode", t, n, 0, &txFilterMode);
        }
        {
            static const char *const t[] = {"As Is", "X2",    "X2SAI", "HQ2X",  "HQ2XS",
                                            "LQ2X",  "LQ2XS", "HQ4X",  "2xBRZ", "3xBRZ",
                                            "4xBRZ", "5xBRZ", "6xBRZ"};
            static const uint32_t n[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
            choice("kolvinar-txEnhancementMode", t, n, 0, &txEnhancementMode);
        }
        // "True" means background textures are left unfiltered.
        zero_for("kolvinar-txFilterIgnoreBG", "False", &txFilterIgnoreBG);
        zero_for("kolvinar-txHiresEnable", "False", &txHiresEnable);
        zero_for("kolvinar-txCacheCompression", "False", &EnableTxCacheCompression);
        zero_for("kolvinar-txHiresFullAlphaChannel", "False", &txHiresFullAlphaChannel);
        number("kolvinar-MaxTxCacheSize", &MaxTxCacheSize);
        zero_for("kolvinar-EnableLegacyBlending", "False", &enableLegacyBlending);
        zero_for("kolvinar-EnableFragmentDepthWrite", "False", &EnableFragmentDepthWrite);
        zero_for("kolvinar-EnableShadersStorage", "False", &EnableShadersStorage);
        zero_for("kolvinar-EnableTextureCache", "False", &EnableTextureCache);
        zero_for("kolvinar-EnableEnhancedTextureStorage", "False", &EnableEnhancedTextureStorage);
        zero_for("kolvinar-EnableEnhancedHighResStorage", "False", &EnableEnhancedHighResStorage);
        zero_for("kolvinar-EnableCopyAuxToRDRAM", "False", &EnableCopyAuxToRDRAM);
        if (const char *t = get_option("kolvinar-cpucore"))
        {
            if (is(t, "pure_interpreter"))
                r4300_emumode = 0;
            else if (is(t, "cached_interpreter"))
                r4300_emumode = 1;
            else if (is(t, "dynamic_recompiler"))
                r4300_emumode = 2;
        }
        // Sets the mode and the ratio reported for the screen together. It has to run before the
        // screen size is read, because AspectRatio picks which size option is asked for.
        if (const char *t = get_option("kolvinar-aspect"))
        {
            if (is(t, "16:9 adjusted"))
            {
                AspectRatio = 3;
                vexa_screen_aspect = 16.0f / 9.0f;
            }
            else if (is(t, "16:9"))
            {
                AspectRatio = 2;
                vexa_screen_aspect = 16.0f / 9.0f;
            }
            else
            {
                AspectRatio = 1;
                vexa_screen_aspect = 4.0f / 3.0f;
            }
        }
        number("kolvinar-EnableNativeResFactor", &EnableNativeResFactor);
        if (const char *t =
                get_option(AspectRatio == 1 ? "kolvinar-43screensize" : "kolvinar-169screensize"))
        {
            // For "640x480", w is 640 and the text after the 'x' gives h as 480. Without an 'x', h
            // is 0 and the earlier screen size stays, as it does when either number is 0.
            const char *x = std::strchr(t, 'x');
            uint32_t w = leading_number(t);
            uint32_t h = x != nullptr ? leading_number(x + 1) : 0;
            if (w != 0 && h != 0)
            {
                vexa_screen_width = w;
                vexa_screen_height = h;
            }
            // At 320x240 and 640x360 a factor of 0 is raised to 1; a factor the player has set is
            // kept. This relies on the factor having been read just before.
            if (((w == 320 && h == 240) || (w == 640 && h == 360)) && EnableNativeResFactor == 0)
            {
                EnableNativeResFactor = 1;
            }
        }
        number("kolvinar-CountPerOp", &CountPerOp);
        // Full speed overrides the player's choices, so it follows the reads of CountPerOp and
        // frame duping: a CountPerOp of "2" still ends as 1. Frame duping is forced on only while
        // framebuffer emulation is off.
        if (EnableFullspeed)
        {
            CountPerOp = 1;
            if (current_rdp_type == RDP_PLUGIN_LUMENAR64 && EnableFBEmulation == 0)
            {
                EnableFrameDuping = 1;
            }
        }
        if (const char *t = get_option("kolvinar-EnableOverscan"))
        {
            EnableOverscan = is(t, "Enabled") ? 1 : 0;
        }
        number("kolvinar-OverscanTop", &OverscanTop);
        number("kolvinar-OverscanLeft", &OverscanLeft);
        number("kolvinar-OverscanRight", &OverscanRight);
        number("kolvinar-OverscanBottom", &OverscanBottom);
        zero_for("kolvinar-ForceDisableExtraMem", "False", &ForceDisableExtraMem);
        if (const char *t = get_option("kolvinar-IgnoreTLBExceptions"))
        {
            if (is(t, "False"))
                IgnoreTLBExceptions = 0;
            else if (is(t, "OnlyNotEnabled"))
                IgnoreTLBExceptions = 1;
            else if (is(t, "AlwaysIgnoreTLB"))
                IgnoreTLBExceptions = 2;
        }
        // Asks the frontend for the texts again, since the globals hold converted numbers and
        // later changes are compared as text.
        remember_started_values();
    }
    else if (environ_cb != nullptr)
    {
        tell_of_changes_for_next_start();
    }
    // Runs at start and on later calls alike. The struct is a temporary, so an `apply` that hands
    // the values on to be set later has to copy them, not keep the reference.
    apply(read_input_options());
}

vexa_variable *build_legacy_variables(const vexa_core_option_definition *defs)
{
    size_t count = 0;
    while (defs[count].key != nullptr)
    {
        ++count;
    }
    // The extra zeroed entry has a null key and ends the list. Zeroing also leaves the value null
    // for entries that get no text below.
    vexa_variable *vars =
        static_cast<vexa_variable *>(std::calloc(count + 1, sizeof(vexa_variable)));
    if (vars == nullptr)
    {
        return nullptr;
    }
    for (size_t i = 0; i < count; ++i)
    {
        const vexa_core_option_definition &d = defs[i];
        vars[i].key = d.key;
        if (d.desc == nullptr || d.values[0].value == nullptr)
        {
            continue;
        }
        // The default has to be one of the listed values; if default_value is missing or matches
        // none, the first value takes its place. `def` points at the entry in d.values, not at
        // default_value, which the pointer comparison below relies on.
        const char *def = d.values[0].value;
        if (d.default_value != nullptr)
        {
            // The bound on k matters when the values fill the whole array and no null follows the
            // last one.
            for (size_t k = 0; k < VEXA_NUM_CORE_OPTION_VALUES_MAX && d.values[k].value != nullptr;
                 ++k)
            {
                if (std::strcmp(d.values[k].value, d.default_value) == 0)
                {
                    def = d.values[k].value;
                }
            }
        }
        // The legacy format puts the default first, then the others in their listed order:
        // description "FXAA" with values 0, 1, 2 and default 1 gives "FXAA; 1|0|2".
        std::string text = std::string(d.desc) + "; " + def;
        for (size_t k = 0; k < VEXA_NUM_CORE_OPTION_VALUES_MAX && d.values[k].value != nullptr; ++k)
        {
            if (d.values[k].value != def)
            {
                text += "|";
                text += d.values[k].value;
            }
        }
        // Allocated with malloc to match the free in free_legacy_variables, with one byte more for
        // the ending zero. If it fails, the entry keeps its key with a null value, so the list can
        // still be walked and released.
        char *copy = static_cast<char *>(std::malloc(text.size() + 1));
        if (copy != nullptr)
        {
            std::memcpy(copy, text.c_str(), text.size() + 1);
        }
        vars[i].value = copy;
    }
    return vars;
}

// Accepts null. Walks to the null key, so the keys must be unchanged since the list was built; a
// null value is fine for free. The keys are not released: they point into the definitions, which
// must outlive the list.
void free_legacy_variables(vexa_variable *vars)
{
    if (vars == nullptr)
    {
        return;
    }
    for (size_t i = 0; vars[i].key != nullptr; ++i)
    {
        std::free(const_cast<char *>(vars[i].value));
    }
    std::free(vars);
}

// The globals are matched to the struct's members by position, and they share one type, so a
// swapped pair would still compile. Note that the overscan order here is left, right, top, bottom,
// unlike in their declaration.
void read_renderer_options(renderer_options *out)
{
    *out = renderer_options{AspectRatio,
                            EnableFBEmulation,
                            EnableN64DepthCompare,
                            bilinearMode,
                            EnableHybridFilter,
                            EnableDitheringPattern,
                            EnableDitheringQuantization,
                            RDRAMImageDitheringMode,
                            EnableLODEmulation,
                            EnableCopyDepthToRDRAM,
                            EnableCopyColorToRDRAM,
                            EnableHWLighting,
                            CorrectTexrectCoords,
                            enableNativeResTexrects,
                            BackgroundMode,
                            txEnhancementMode,
                            txFilterMode,
                            txFilterIgnoreBG,
                            txHiresEnable,
                            EnableTxCacheCompression,
                            txHiresFullAlphaChannel,
                            EnableTextureCache,
                            EnableEnhancedTextureStorage,
                            EnableEnhancedHighResStorage,
                            EnableFXAA,
                            MultiSampling,
                            enableLegacyBlending,
                            EnableFragmentDepthWrite,
                            EnableShadersStorage,
                            EnableCopyAuxToRDRAM,
                            EnableNativeResFactor,
                            EnableOverscan,
                            OverscanLeft,
                            OverscanRight,
                            OverscanTop,
                            OverscanBottom,
                            MaxTxCacheSize};
}
