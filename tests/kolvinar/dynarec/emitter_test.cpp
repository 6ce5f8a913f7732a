// The recompiler's x86-64 instruction forms, checked against the system disassembler: each case
// emits one instruction into a scratch cache and must disassemble to exactly the expected text.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "device/r4300/new_dynarec/x64/assem_x64.h"

namespace
{

// The tests emit instructions through the global output pointer and compare objdump's reading of
// the bytes with text written by hand. Each test constructs a ScratchCache first, because that
// points base_addr, base_addr_rx and out at fresh mappings. The emitters advance out, and
// disassemble() then decodes the written bytes as if they sat at the executable view. Its result
// is keyed by offset, so both the text of an instruction and its start can be checked. The last
// test looks at the exception and the stop flag instead.
struct ScratchCache
{
    uint8_t *rw = nullptr;
    uint8_t *rx = nullptr;

    ScratchCache()
    {
        // The written view spans the whole cache size so that in_cache() sees only it; the
        // executable view is a separate page that is only used for its address.
        rw = static_cast<uint8_t *>(mmap(nullptr, CACHE_SIZE, PROT_READ | PROT_WRITE,
                                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
        // PROT_NONE is enough because no test reads, writes or runs these bytes. The mapping
        // reserves the address range, including offset 0x8000, which the first test uses as an
        // operand.
        rx = static_cast<uint8_t *>(
            mmap(nullptr, 0x10000, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        // out starts equal to base_addr, so out - rw is the number of bytes emitted so far, and
        // the same offset added to rx is an instruction's executable address.
        base_addr = rw;
        base_addr_rx = rx;
        out = rw;
    }
    ~ScratchCache()
    {
        munmap(rw, CACHE_SIZE);
        munmap(rx, 0x10000);
    }
};

// Reduces each run of blanks and tabs to one space and drops them at both ends, so that objdump's
// column padding does not matter: "mov    eax,r8d" becomes "mov eax,r8d".
std::string trim(const std::string &s)
{
    std::string r;
    bool space = false;
    for (char c : s)
    {
        if (c == ' ' || c == '\t')
        {
            // Before the first character the flag stays false, which removes leading padding. A
            // trailing blank sets it, but no later character writes the space out.
            space = !r.empty();
            continue;
        }
        if (space)
        {
            r += ' ';
            space = false;
        }
        r += c;
    }
    return r;
}

// Disassembles bytes [begin, end) of the written view as if they sat at the executable view's
// address; returns each instruction's text by its offset.
std::map<size_t, std::string> disassemble(const uint8_t *begin, size_t length, uintptr_t vma)
{
    // mkstemp() overwrites the X characters in place, so this has to be a writable array.
    char path[] = "/tmp/dynarec_emitter_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, begin, length), ssize_t(length));
    close(fd);
    char command[512];
    // A raw binary has no headers, so the machine is named here and -D decodes the contents as
    // code. --adjust-vma shifts the printed addresses, which makes relative targets come out as
    // absolute executable addresses.
    snprintf(
        command, sizeof(command),
        "objdump -D -b binary -m i386:x86-64 -M intel --no-show-raw-insn --adjust-vma=0x%" PRIxPTR
        " %s",
        vma, path);
    std::map<size_t, std::string> result;
    FILE *p = popen(command, "r");
    EXPECT_NE(p, nullptr);
    char line[512];
    while (p && fgets(line, sizeof(line), p))
    {
        unsigned long long address = 0;
        int consumed = 0;
        // %n is not counted in the return value and is stored only once the colon has matched.
        // That filters headings: in "Disassembly of section" the D reads as a hex number, but no
        // colon follows it and consumed stays 0. The address test keeps the subtraction below from
        // wrapping.
        if (sscanf(line, " %llx:%n", &address, &consumed) == 1 && consumed > 0 && address >= vma)
        {
            std::string text = line + consumed;
            while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            {
                text.pop_back();
            }
            result[size_t(address - vma)] = trim(text);
        }
    }
    if (p)
    {
        pclose(p);
    }
    unlink(path);
    return result;
}

// emit appends a single instruction at out, and expected is its trimmed objdump text. The prefix
// "HOME " marks a RIP-relative operand that must resolve to home; it is cut off before the
// comparison.
struct Form
{
    const char *expected;
    std::function<void()> emit;
};

} // namespace

TEST(Emitter, FormsDisassembleAsIntended)
{
    ScratchCache cache;
    // A home outside the cache, close to its executable view: RIP-relative operands must be
    // measured from the executable address of the instruction.
    uint8_t *const home = cache.rx + 0x8000;
    char home_text[64];
    // Registers from 8 up need REX bits. As bases, rbp and r13 have no form without a
    // displacement, hence [rbp+0x0], while rsp and r12 need an SIB byte. Immediates sit on both
    // sides of the signed byte range: 127 and -128 fit in one byte, 128 and -129 do not. Negative
    // immediates print unsigned at the operand's width, so -128 is 0xffffff80 for eax. emit_addimm
    // takes the destination last; equal registers expect add, different ones lea.
    const std::vector<Form> forms = {
        {"add eax,0x7f", [] { emit_addimm(EAX, 127, EAX); }},
        {"add eax,0xffffff80", [] { emit_addimm(EAX, -128, EAX); }},
        {"add eax,0x80", [] { emit_addimm(EAX, 128, EAX); }},
        {"add eax,0xffffff7f", [] { emit_addimm(EAX, -129, EAX); }},
        {"add r11d,0x80", [] { emit_addimm(11, 128, 11); }},
        {"lea edx,[rcx+0x7f]", [] { emit_addimm(ECX, 127, EDX); }},
        {"lea eax,[rsp-0x80]", [] { emit_addimm(ESP, -128, EAX); }},
        {"lea r9d,[r12+0x80]", [] { emit_addimm(12, 128, 9); }},
        {"lea r15d,[rbp-0x81]", [] { emit_addimm(EBP, -129, 15); }},
        {"lea eax,[r13-0x1]", [] { emit_addimm(13, -1, EAX); }},
        {"cmp r10d,0xffffff80", [] { emit_cmpimm(10, -128); }},
        {"cmp esi,0x80", [] { emit_cmpimm(ESI, 128); }},
        {"add rsp,0xffffffffffffff80", [] { emit_addimm64(-128); }},
        {"add rsp,0x80", [] { emit_addimm64(128); }},
        {"mov eax,r8d", [] { emit_mov(R8, EAX); }},
        {"mov r15,rsp", [] { emit_mov64(ESP, R15); }},
        {"xor r9d,r9d", [] { emit_zeroreg(R9); }},
        {"mov r15d,0x12345678", [] { emit_movimm(0x12345678, R15); }},
        {"movabs r9,0x123456789abcdef0", [] { emit_movimm64(0x123456789abcdef0ull, R9); }},
        {"cmp edx,ecx", [] { emit_cmp(EDX, ECX); }},
        {"test r12d,eax", [] { emit_test(12, EAX); }},
        {"shl r10d,0x5", [] { emit_shlimm(10, 5, 10); }},
        {"sar ebx,1", [] { emit_sarimm(EBX, 1, EBX); }},
        {"ror r8d,0x3", [] { emit_rorimm(R8, 3, R8); }},
        {"xchg r9d,eax", [] { emit_xchg(EAX, R9); }},
        {"xchg ecx,eax", [] { emit_xchg(ECX, EAX); }},
        {"shld r15d,r8d,0x4", [] { emit_shldimm(R15, R8, 4, R15); }},
        {"shrd edx,r11d,0x1f", [] { emit_shrdimm(EDX, 11, 31, EDX); }},
        {"shl r9d,cl", [] { emit_shlcl(R9); }},
        {"sar r15d,cl", [] { emit_sarcl(R15); }},
        {"shrd r12d,r10d,cl", [] { emit_shrdcl(12, 10); }},
        {"lea r10d,[r9*8+0x0]", [] { emit_lea8(R9, 10); }},
        {"cmovl ecx,r14d", [] { emit_cmov_reg(CC_L, 14, ECX); }},
        {"push r12", [] { emit_pushreg(12); }},
        {"pop rbp", [] { emit_popreg(EBP); }},
        {"jmp r11", [] { emit_jmpreg(11); }},
        {"mov eax,DWORD PTR [rbp+0x0]", [] { emit_readword_indexed(0, EBP, EAX); }},
        {"mov r9d,DWORD PTR [rsp]", [] { emit_readword_indexed(0, ESP, R9); }},
        {"mov edx,DWORD PTR [r13-0x80]", [] { emit_readword_indexed(-128, 13, EDX); }},
        {"mov DWORD PTR [r12+0x80],ecx", [] { emit_writeword_indexed(ECX, 128, 12); }},
        {"mov DWORD PTR [rsp+0x7f],r15d", [] { emit_writeword_indexed(R15, 127, ESP); }},
        {"mov DWORD PTR [r13+r12*1+0x0],ecx", [] { emit_writeword_indexed_tlb(ECX, 0, 13, 12); }},
        {"mov BYTE PTR [rax+rbx*1-0x81],sil",
         [] { emit_writebyte_indexed_tlb(ESI, -129, EAX, EBX); }},
        {"mov WORD PTR [rdi+r10*1+0x7f],r8w",
         [] { emit_writehword_indexed_tlb(R8, 127, EDI, 10); }},
        {"movzx r11d,BYTE PTR [r15+r14*1]", [] { emit_movzbl_indexed_tlb(0, R15, 14, 11); }},
        {"movsx eax,WORD PTR [rsp+rbp*1-0x80]",
         [] { emit_movswl_indexed_tlb(-128, ESP, EBP, EAX); }},
        {"mov rax,QWORD PTR [rbp+r8*8+0x0]", [] { emit_readdword_dualindexedx8(EBP, R8, EAX); }},
        {"cmp BYTE PTR [rcx+rbp*1],0x1", [] { emit_cmpmem_indexed_byte(EBP, ECX, 1); }},
        {"fld DWORD PTR [r13+0x0]", [] { emit_flds(13); }},
        {"fstp QWORD PTR [rsp]", [] { emit_fstpl(ESP); }},
        {"movss xmm9,DWORD PTR [r13+0x0]", [] { emit_sse_load(0, 13, 9); }},
        {"movss xmm4,DWORD PTR [rbp+0x0]", [] { emit_sse_load(0, EBP, 4); }},
        {"movsd QWORD PTR [rsp],xmm15", [] { emit_sse_store(1, 15, ESP); }},
        {"movss DWORD PTR [r12],xmm5", [] { emit_sse_store(0, 5, 12); }},
        {"mulss xmm1,xmm12", [] { emit_sse_arith(SSE_MUL, 0, 12, 1); }},
        {"sqrtsd xmm8,xmm8", [] { emit_sse_arith(SSE_SQRT, 1, 8, 8); }},
        {"divsd xmm2,xmm3", [] { emit_sse_arith(SSE_DIV, 1, 3, 2); }},
        {"subss xmm15,xmm7", [] { emit_sse_arith(SSE_SUB, 0, 7, 15); }},
        {"movaps xmm10,xmm3", [] { emit_movaps(3, 10); }},
        {"ucomiss xmm1,xmm9", [] { emit_ucomis(0, 1, 9); }},
        {"ucomisd xmm11,xmm2", [] { emit_ucomis(1, 11, 2); }},
        {"ldmxcsr DWORD PTR [r15+rax*4]", [] { emit_ldmxcsr_indexedx4(R15, EAX); }},
        {"HOME mov r10d,DWORD PTR [rip+0x0]", [home] { emit_readword_rip(home, 10); }},
        {"HOME mov DWORD PTR [rip+0x0],ebp", [home] { emit_writeword_rip(EBP, home); }},
        {"HOME mov DWORD PTR [rip+0x0],0x80", [home] { emit_movimm_rip(128, home); }},
        {"HOME cmp BYTE PTR [rip+0x0],0xff", [home] { emit_cmpmem_imm_byte(home, -1); }},
    };
    std::vector<size_t> offsets;
    for (const Form &f : forms)
    {
        offsets.push_back(size_t(out - cache.rw));
        f.emit();
    }
    const size_t length = size_t(out - cache.rw);
    const std::map<size_t, std::string> text = disassemble(cache.rw, length, uintptr_t(cache.rx));
    snprintf(home_text, sizeof(home_text), "# 0x%" PRIxPTR, uintptr_t(home));
    for (size_t k = 0; k < forms.size(); ++k)
    {
        std::string expected = forms[k].expected;
        const auto it = text.find(offsets[k]);
        // Fatal, as it->second must not be read from end(). An offset goes missing when earlier
        // bytes decode as an instruction that runs across this start.
        ASSERT_NE(it, text.end()) << expected << ": no instruction starts at offset " << offsets[k];
        std::string got = it->second;
        if (expected.rfind("HOME ", 0) == 0)
        {
            // The displacement objdump prints varies; the target it resolves must be the home.
            expected = expected.substr(5);
            // objdump appends the resolved target, as in "[rip+0x7ff9] # 0x...". The part from #
            // on is compared with home_text and then cut away.
            const size_t hash = got.find(" #");
            ASSERT_NE(hash, std::string::npos) << got;
            EXPECT_EQ(got.substr(hash + 1), home_text) << expected;
            got = got.substr(0, hash);
            const size_t rip = got.find("[rip+0x");
            ASSERT_NE(rip, std::string::npos) << got;
            // Whatever the displacement, it becomes the 0x0 of the expected text. home lies well
            // past the emitted code, so the displacement is positive and "[rip+0x" is found.
            got.replace(rip, got.find(']', rip) - rip, "[rip+0x0");
        }
        EXPECT_EQ(got, expected) << "form " << k;
        // This is where the following form began, or the end of the code for the last one. If this
        // form had emitted two instructions, the second would start before next and the comparison
        // would fail.
        const size_t next = k + 1 < forms.size() ? offsets[k + 1] : length;
        const auto following = text.upper_bound(offsets[k]);
        EXPECT_EQ(following == text.end() ? length : following->first, next)
            << expected << ": not exactly one instruction";
    }
}

TEST(Emitter, JumpsInsideTheCacheAreMeasuredInOneView)
{
    ScratchCache cache;
    // The target is given in the written view but expected at the same offset from rx: a relative
    // displacement is the same in both views as long as both ends are taken from one.
    uint8_t *const target = cache.rw + 0x200;
    emit_jmp(target);
    emit_jcc(CC_NE, target);
    emit_call(cache.rw);
    const std::map<size_t, std::string> text =
        disassemble(cache.rw, size_t(out - cache.rw), uintptr_t(cache.rx));
    char want[64];
    snprintf(want, sizeof(want), "jmp 0x%" PRIxPTR, uintptr_t(cache.rx + 0x200));
    EXPECT_EQ(text.at(0), want);
    snprintf(want, sizeof(want), "jne 0x%" PRIxPTR, uintptr_t(cache.rx + 0x200));
    // The jmp takes 5 bytes and the jcc 6, so the three starts are 0, 5 and 11. at() throws if no
    // instruction begins there.
    EXPECT_EQ(text.at(5), want);
    snprintf(want, sizeof(want), "call 0x%" PRIxPTR, uintptr_t(cache.rx));
    EXPECT_EQ(text.at(11), want);
}

TEST(Emitter, ATargetOutOfReachDropsTheBlockAndStopsOnce)
{
    ScratchCache cache;
    static r4300_core cpu;
    memset(&cpu.new_dynarec_hot_state, 0, sizeof(cpu.new_dynarec_hot_state));
    // Set before the failing emit, since the stop flag is expected in the core that g_dr points
    // to.
    g_dr = &cpu;
    // This is 8 GiB away, while a 32-bit relative displacement reaches only about 2 GiB either
    // way.
    const void *far_away = cache.rx + (uintptr_t(1) << 33);
    // Stays -1 if emit_call() throws nothing, so the check below fails in that case too.
    int fatal = -1;
    try
    {
        emit_call(far_away);
    }
    catch (const compile_abort &a)
    {
        fatal = a.fatal;
    }
    EXPECT_EQ(fatal, 1);
    EXPECT_EQ(cpu.new_dynarec_hot_state.stop, 1);
    // A second failure neither logs nor clears the stop.
    EXPECT_THROW(emit_jmp(far_away), compile_abort);
    EXPECT_EQ(cpu.new_dynarec_hot_state.stop, 1);
    g_dr = nullptr;
}
