// The small COM-style object model the Direct3D, DXGI and compiler layers are written against:
// HRESULT results, GUIDs naming interfaces, IUnknown, and a reference-count base that the layer's
// objects derive from.
//
// An interface is a struct deriving from its base interface, declared with QV_COM_INTERFACE so
// that qv_uuidof<T>() answers its IID and QueryInterface can walk its chain of bases.
#ifndef QV_COM_BASE_H
#define QV_COM_BASE_H

#include "win32/base.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

typedef int32_t HRESULT;
typedef unsigned int UINT;
typedef int INT;
typedef float FLOAT;
typedef uint8_t UINT8;
typedef uint16_t UINT16;
typedef uint64_t UINT64;
typedef int64_t INT64;

// Constants rather than macros, so that the window layer's own S_OK and E_FAIL (in its
// namespace) stay apart; a macro of the same name from another layer has the same value.
#ifndef S_OK
constexpr HRESULT S_OK = (HRESULT)0x00000000u;
#endif
#ifndef S_FALSE
constexpr HRESULT S_FALSE = (HRESULT)0x00000001u;
#endif
#ifndef E_NOTIMPL
constexpr HRESULT E_NOTIMPL = (HRESULT)0x80004001u;
#endif
#ifndef E_NOINTERFACE
constexpr HRESULT E_NOINTERFACE = (HRESULT)0x80004002u;
#endif
#ifndef E_POINTER
constexpr HRESULT E_POINTER = (HRESULT)0x80004003u;
#endif
#ifndef E_FAIL
constexpr HRESULT E_FAIL = (HRESULT)0x80004005u;
#endif
#ifndef E_OUTOFMEMORY
constexpr HRESULT E_OUTOFMEMORY = (HRESULT)0x8007000Eu;
#endif
#ifndef E_INVALIDARG
constexpr HRESULT E_INVALIDARG = (HRESULT)0x80070057u;
#endif
#ifndef DXGI_ERROR_INVALID_CALL
constexpr HRESULT DXGI_ERROR_INVALID_CALL = (HRESULT)0x887A0001u;
#endif
#ifndef DXGI_ERROR_NOT_FOUND
constexpr HRESULT DXGI_ERROR_NOT_FOUND = (HRESULT)0x887A0002u;
#endif
#ifndef DXGI_ERROR_DEVICE_REMOVED
constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = (HRESULT)0x887A0005u;
#endif
#ifndef DXGI_ERROR_DEVICE_HUNG
constexpr HRESULT DXGI_ERROR_DEVICE_HUNG = (HRESULT)0x887A0006u;
#endif
#ifndef DXGI_ERROR_DEVICE_RESET
constexpr HRESULT DXGI_ERROR_DEVICE_RESET = (HRESULT)0x887A0007u;
#endif

#ifndef SUCCEEDED
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#endif
#ifndef FAILED
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#endif

struct GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID IID;
typedef const GUID &REFGUID;
typedef const IID &REFIID;

inline bool IsEqualGUID(REFGUID a, REFGUID b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator==(REFGUID a, REFGUID b)
{
    return IsEqualGUID(a, b);
}
inline bool operator!=(REFGUID a, REFGUID b)
{
    return !IsEqualGUID(a, b);
}

// The IID of an interface type: qv_uuidof<IDXGIFactory2>().
template <class T>
struct qv_iid_of;
template <class T>
inline REFIID qv_uuidof()
{
    return qv_iid_of<T>::value;
}
template <class T>
inline REFIID qv_uuidof(T *)
{
    return qv_iid_of<T>::value;
}

// Declares the IID of interface `name` (which must define `typedef <base> qv_base;`).
#define QV_COM_DECLARE_IID(name, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7)                       \
    template <>                                                                                    \
    struct qv_iid_of<name>                                                                         \
    {                                                                                              \
        static constexpr GUID value = {d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}};              \
    };

// The IID_<name> constant form some callers use.
#define QV_COM_IID_CONSTANT(name) static const IID &IID_##name = qv_iid_of<name>::value;

struct IUnknown
{
    typedef void qv_base;
    virtual HRESULT QueryInterface(REFIID riid, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
QV_COM_DECLARE_IID(IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                   0x46)
QV_COM_IID_CONSTANT(IUnknown)

namespace qv_com
{

// True when `riid` names I or one of its base interfaces.
template <class I>
inline bool chain_matches(REFIID riid)
{
    if (IsEqualGUID(riid, qv_uuidof<I>()))
        return true;
    if constexpr (std::is_void_v<typename I::qv_base>)
        return false;
    else
        return chain_matches<typename I::qv_base>(riid);
}

// Reference-counted implementation of one or more interfaces. `Derived` is the concrete class
// (deleted on the last Release); `Interfaces` are the interfaces it answers in QueryInterface,
// each with its whole chain of bases. The count starts at 1: `new` hands out the first reference.
// A concrete class answers further interfaces by overriding query_extra.
template <class Derived, class... Interfaces>
class object : public Interfaces...
{
public:
    object() = default;
    object(const object &) = delete;
    object &operator=(const object &) = delete;

    HRESULT QueryInterface(REFIID riid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (find<Interfaces...>(riid, out))
        {
            AddRef();
            return S_OK;
        }
        HRESULT hr = query_extra(riid, out);
        if (SUCCEEDED(hr) && *out)
            return hr;
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override
    {
        return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    ULONG Release() override
    {
        ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete static_cast<Derived *>(this);
        return left;
    }
    ULONG ref_count() const
    {
        return refs_.load(std::memory_order_relaxed);
    }

protected:
    virtual ~object() = default;
    // Further interfaces (AddRef the answer when it is this object or another). Default: none.
    virtual HRESULT query_extra(REFIID, void **)
    {
        return E_NOINTERFACE;
    }

private:
    template <class First, class... Rest>
    bool find(REFIID riid, void **out)
    {
        if (chain_matches<First>(riid))
        {
            *out = static_cast<First *>(static_cast<Derived *>(this));
            return true;
        }
        if constexpr (sizeof...(Rest) > 0)
            return find<Rest...>(riid, out);
        else
            return false;
    }

    std::atomic<ULONG> refs_{1};
};

// Owning pointer to an interface: Releases on destruction, never AddRefs on construction from a
// raw pointer (it adopts that reference).
template <class T>
class ptr
{
public:
    ptr() = default;
    explicit ptr(T *p) : p_(p) {}
    ptr(const ptr &o) : p_(o.p_)
    {
        if (p_)
            p_->AddRef();
    }
    ptr(ptr &&o) noexcept : p_(o.p_)
    {
        o.p_ = nullptr;
    }
    ~ptr()
    {
        reset();
    }
    ptr &operator=(ptr o) noexcept
    {
        T *t = p_;
        p_ = o.p_;
        o.p_ = t;
        return *this;
    }
    void reset(T *p = nullptr)
    {
        if (p_)
            p_->Release();
        p_ = p;
    }
    T *get() const
    {
        return p_;
    }
    T *operator->() const
    {
        return p_;
    }
    explicit operator bool() const
    {
        return p_ != nullptr;
    }
    // For out-parameters: releases what is held and answers the slot.
    T **put()
    {
        reset();
        return &p_;
    }
    // Gives up the reference without releasing it.
    T *detach()
    {
        T *t = p_;
        p_ = nullptr;
        return t;
    }

private:
    T *p_ = nullptr;
};

} // namespace qv_com

#endif
