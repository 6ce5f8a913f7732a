/*
 * Tests page protection and paired code mappings by touching the memory itself: a probe writes one
 * byte and catches the fault, so the checks rest on what the pages really allow and not just on
 * return values. Each test maps four pages of its own and drops them when it leaves. The probe
 * swaps process-wide signal handlers and uses one shared jump buffer, so only one thread may probe
 * at a time.
 */
#include <win32/memoryapi.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

sigjmp_buf fault_jump;

// Returning from the handler would run the faulting store again and fault again, so it jumps back
// into the probe instead.
void on_fault(int)
{
    siglongjmp(fault_jump, 1);
}

// Whether a one-byte write to p faults.
bool write_faults(volatile uint8_t *p)
{
    struct sigaction sa = {}, old_segv = {}, old_bus = {};
    sa.sa_handler = on_fault;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGSEGV, &sa, &old_segv);
    // A refused write can arrive as either signal, depending on the platform and the kind of
    // mapping.
    sigaction(SIGBUS, &sa, &old_bus);
    bool faulted = false;
    // The second argument saves the signal mask. SIGSEGV is blocked while its handler runs, and
    // the jump restores the mask, so a later probe can catch a fault again. A write that succeeds
    // leaves 0x5A in the byte.
    if (sigsetjmp(fault_jump, 1) == 0)
    {
        *p = 0x5A;
    }
    else
    {
        faulted = true;
    }
    sigaction(SIGSEGV, &old_segv, nullptr);
    sigaction(SIGBUS, &old_bus, nullptr);
    return faulted;
}

struct Pages
{
    // Declared before p because the mapping below needs it, and members are initialised in order
    // of declaration.
    size_t size = 4 * (size_t)sysconf(_SC_PAGESIZE);
    uint8_t *p =
        (uint8_t *)mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ~Pages()
    {
        munmap(p, size);
    }
};

TEST(Win32Memory, ProtectionIsPageRoundedAndReportsThePreviousOne)
{
    Pages m;
    const size_t page = m.size / 4;
    DWORD old = 0;
    // One byte on the second page and one on the third: both whole pages change.
    ASSERT_TRUE(VirtualProtect(m.p + page + page - 1, 2, PAGE_EXECUTE_READ, &old));
    EXPECT_EQ(old, PAGE_READWRITE);
    // With 4096-byte pages the request covers bytes 8191 and 8192, so offsets 4096 to 12287 become
    // read-only. The bytes just outside, 4095 and 12288, stay writable.
    EXPECT_FALSE(write_faults(m.p + page - 1));
    EXPECT_TRUE(write_faults(m.p + page));
    EXPECT_TRUE(write_faults(m.p + 3 * page - 1));
    EXPECT_FALSE(write_faults(m.p + 3 * page));
    ASSERT_TRUE(VirtualProtect(m.p + page, page, PAGE_EXECUTE_READWRITE, &old));
    EXPECT_EQ(old, PAGE_EXECUTE_READ);
    EXPECT_FALSE(write_faults(m.p + page));
}

TEST(Win32Memory, BadRequestsFailWithTheLastError)
{
    Pages m;
    DWORD old = 0;
    struct Case
    {
        LPVOID address;
        SIZE_T size;
        DWORD protect;
        LPDWORD old;
        DWORD error;
    } cases[] = {
        {m.p, 1, 0x80u /* PAGE_EXECUTE_WRITECOPY */, &old, ERROR_INVALID_PARAMETER},
        {m.p, 0, PAGE_READWRITE, &old, ERROR_INVALID_PARAMETER},
        {m.p, 1, PAGE_READWRITE, nullptr, ERROR_NOACCESS},
    };
    for (const Case &c : cases)
    {
        // Cleared for each case, so a code left by the case before cannot pass for this one.
        SetLastError(0);
        EXPECT_FALSE(VirtualProtect(c.address, c.size, c.protect, c.old));
        EXPECT_EQ(GetLastError(), c.error);
    }
    // A range that is no longer mapped.
    munmap(m.p, m.size);
    SetLastError(0);
    EXPECT_FALSE(VirtualProtect(m.p, 1, PAGE_READWRITE, &old));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    // Maps the range again so that the destructor has a mapping of its own to remove.
    m.p = (uint8_t *)mmap(m.p, m.size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
}

TEST(Win32Memory, CodeViewsShareTheirBytesAndOnlyOneIsWritable)
{
    Pages m;
    const size_t page = m.size / 4;
    memcpy(m.p, "kept", 4);
    // A page of zeros, then a page whose only data is its last byte.
    m.p[3 * page - 1] = 0x5A;
    LPVOID rw = nullptr;
    ASSERT_TRUE(CreateCodeViews(m.p, m.size, &rw));
    ASSERT_NE(rw, nullptr);
    ASSERT_NE(rw, (LPVOID)m.p);
    uint8_t *w = (uint8_t *)rw;
    EXPECT_EQ(memcmp(w, "kept", 4), 0) << "the range's contents move into the views";
    EXPECT_EQ(m.p[3 * page - 1], 0x5A) << "a page with data at its end moves too";
    EXPECT_EQ(m.p[page + 100], 0) << "a page of zeros reads as zeros";
    // Generated code: mov eax, 42; ret, written through one view and run from the other.
    const uint8_t code[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};
    memcpy(w + 64, code, sizeof(code));
    // The bytes are x86 instructions, so this call needs an x86 host.
    EXPECT_EQ(((int (*)(void))(m.p + 64))(), 42);
    EXPECT_TRUE(write_faults(m.p + 64)) << "the executable view must not be writable";
    EXPECT_TRUE(ReleaseCodeViews(m.p, m.size, rw));
    EXPECT_FALSE(write_faults(m.p + 64));
}

TEST(Win32Memory, EmptyCodeViewsDropWhatTheRangeHeld)
{
    Pages m;
    memcpy(m.p, "gone", 4);
    // Data at both ends shows that the whole range is dropped, not just its first page.
    m.p[m.size - 1] = 0x5A;
    LPVOID rw = nullptr;
    ASSERT_TRUE(CreateEmptyCodeViews(m.p, m.size, &rw));
    uint8_t *w = (uint8_t *)rw;
    EXPECT_EQ(m.p[0], 0);
    EXPECT_EQ(m.p[m.size - 1], 0);
    w[m.size - 1] = 0x77;
    EXPECT_EQ(m.p[m.size - 1], 0x77) << "the views share their bytes";
    EXPECT_TRUE(write_faults(m.p)) << "the executable view must not be writable";
    EXPECT_TRUE(ReleaseCodeViews(m.p, m.size, rw));
}

TEST(Win32Memory, CodeViewsNeedPageAlignedRanges)
{
    Pages m;
    LPVOID rw = nullptr;
    SetLastError(0);
    // The length is two whole pages, so only the start address, one byte off, can cause the
    // refusal.
    EXPECT_FALSE(CreateCodeViews(m.p + 1, m.size / 2, &rw));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(write_faults(m.p)) << "a refused request leaves the range as it was";
}

} // namespace
