// The hq4x kernel. Each of the 256 difference patterns has its own block writer, generated from
// the three rule tables of the top-left quadrant (corner, edge and inner position) and the
// mirror symmetries that carry them to the other twelve positions.
#include <array>
#include <cstring>
#include <utility>

#include "TextureFilters.h"

namespace {

// Rule codes by pattern: row = high hexadecimal digit, column = low digit.
constexpr const char kCorner[16][17] = {
    "AABCAABCBDEFBDEF", "AABGAABGBDFFBDBF", "AABCAABCBDEFBDHJ", "AABGAABGBDHFBDBJ",
    "AABCAABCBKFFBKHF", "AABCAABCBDHFBDHF", "AABCAABCBKBFBKBJ", "AABCAABGBDHFBKBJ",
    "AABCAABCBDEFBDEF", "AABCAABCBDHFBDHF", "AABCAABCBDEFBDHJ", "AABCAABCBDHFBDBJ",
    "AABCAABCBDHFBDHF", "AABCAABCBDHFBDBF", "AABCAABCBDHFBDBJ", "AABCAABCBDBFBDBJ"};
constexpr const char kEdge[16][17] = {
    "AABCAABCDEGHDEJK", "AABLAABLDEHHDEBH", "AABCAABCDEMNDEPF", "AABLAABLDEPHDEBF",
    "AABCAABCDEHHDEPH", "AABCAABCDEPHDEPH", "AABCAABCDEBHDEBF", "AABCAABLDEPHDEBF",
    "AABCAABCDEGHDEJK", "AABCAABCDEPHDEPH", "AABCAABCDEMNDEPF", "AABCAABCDEPNDEBF",
    "AABCAABCDEPHDEPK", "AABCAABCDEPHDEBH", "AABCAABCDEPHDEBF", "AABCAABCDEBHDEBF"};
constexpr const char kInner[16][17] = {
    "AABCAABCBDFEBDGH", "AABCAABCBDEEBDBE", "AABCAABCBDGHBDFE", "AABCAABCBDFEBDBE",
    "AABCAABCBDEEBDFE", "AABCAABCBDFEBDFE", "AABCAABCBDBEBDBE", "AABCAABCBDFEBDBE",
    "AABCAABCBDFEBDGH", "AABCAABCBDFEBDFE", "AABCAABCBDGHBDFE", "AABCAABCBDFHBDBE",
    "AABCAABCBDFEBDFH", "AABCAABCBDFEBDBE", "AABCAABCBDFEBDBE", "AABCAABCBDBEBDBE"};

// A mix of up to three neighbours (index 1-9) with weights summing to 2, 4 or 8.
struct Mix
{
	int n[3] = {5, 5, 5};
	int w[3] = {0, 0, 0};
	int shift = 0;
};

// The rule at one block position: a mix, or an edge-pair test (index 0-3 into D(w4,w2),
// D(w2,w6), D(w8,w4), D(w6,w8)) choosing between two mixes.
struct Rule
{
	int test = -1;
	Mix yes;
	Mix no;
};

constexpr Mix mix(int n1, int w1, int n2 = 5, int w2 = 0, int n3 = 5, int w3 = 0)
{
	Mix m;
	m.n[0] = n1;
	m.w[0] = w1;
	m.n[1] = n2;
	m.w[1] = w2;
	m.n[2] = n3;
	m.w[2] = w3;
	const int total = w1 + w2 + w3;
	m.shift = total == 1 ? 0 : total == 2 ? 1 : total == 4 ? 2 : 3;
	return m;
}

constexpr Mix copy5()
{
	return mix(5, 1);
}

// Test ids in the canonical frame: D(4,2) = 0, D(2,6) = 1, D(8,4) = 2; the tables use no other.
constexpr Rule cond(int test, Mix yes, Mix no)
{
	Rule r;
	r.test = test;
	r.yes = yes;
	r.no = no;
	return r;
}

constexpr Rule plain(Mix m)
{
	Rule r;
	r.yes = m;
	r.no = m;
	return r;
}

constexpr Rule cornerRule(char code)
{
	switch (code) {
	case 'A': return plain(mix(5, 2, 2, 1, 4, 1));
	case 'B': return plain(mix(5, 5, 1, 3));
	case 'C': return plain(mix(5, 5, 4, 3));
	case 'D': return plain(mix(5, 5, 2, 3));
	case 'E': return cond(0, mix(5, 5, 1, 3), mix(2, 1, 4, 1));
	case 'F': return cond(0, copy5(), mix(2, 1, 4, 1));
	case 'G': return cond(1, mix(5, 5, 4, 3), mix(5, 3, 2, 1));
	case 'H': return cond(0, mix(5, 5, 1, 3), mix(5, 2, 2, 1, 4, 1));
	case 'J': return cond(0, copy5(), mix(5, 2, 2, 1, 4, 1));
	default: return cond(2, mix(5, 5, 2, 3), mix(5, 3, 4, 1)); // K
	}
}

constexpr Rule edgeRule(char code)
{
	switch (code) {
	case 'A': return plain(mix(5, 5, 2, 2, 4, 1));
	case 'B': return plain(mix(5, 3, 1, 1));
	case 'C': return plain(mix(5, 7, 4, 1));
	case 'D': return plain(mix(5, 5, 2, 2, 1, 1));
	case 'E': return plain(mix(5, 5, 2, 3));
	case 'F': return plain(copy5());
	case 'G': return cond(0, mix(5, 3, 1, 1), mix(2, 1, 5, 1));
	case 'H': return cond(0, copy5(), mix(2, 1, 5, 1));
	case 'J': return cond(0, mix(5, 3, 1, 1), mix(2, 5, 4, 3));
	case 'K': return cond(0, copy5(), mix(2, 5, 4, 3));
	case 'L': return cond(1, mix(5, 7, 4, 1), mix(2, 3, 5, 1));
	case 'M': return cond(0, mix(5, 3, 1, 1), mix(2, 2, 4, 1, 5, 1));
	case 'N': return cond(0, copy5(), mix(2, 2, 4, 1, 5, 1));
	default: return cond(0, mix(5, 3, 1, 1), mix(5, 3, 2, 1)); // P
	}
}

constexpr Rule innerRule(char code)
{
	switch (code) {
	case 'A': return plain(mix(5, 6, 2, 1, 4, 1));
	case 'B': return plain(mix(5, 7, 1, 1));
	case 'C': return plain(mix(5, 7, 4, 1));
	case 'D': return plain(mix(5, 7, 2, 1));
	case 'E': return plain(copy5());
	case 'F': return cond(0, mix(5, 7, 1, 1), copy5());
	case 'G': return cond(0, mix(5, 7, 1, 1), mix(5, 6, 2, 1, 4, 1));
	default: return cond(0, copy5(), mix(5, 6, 2, 1, 4, 1)); // H
	}
}

// The real neighbour for each neighbour of the changed frame of block position pos, and the
// canonical position (0 corner, 1 edge, 2 inner).
struct Frame
{
	int perm[10];
	int kind;
};

constexpr void swapPerm(int* perm, int a, int b)
{
	const int t = perm[a];
	perm[a] = perm[b];
	perm[b] = t;
}

constexpr Frame frameOf(int pos)
{
	Frame f{};
	for (int k = 0; k < 10; ++k)
		f.perm[k] = k;
	int r = pos / 4;
	int c = pos % 4;
	if (c >= 2) {
		swapPerm(f.perm, 1, 3);
		swapPerm(f.perm, 4, 6);
		swapPerm(f.perm, 7, 9);
		c = 3 - c;
	}
	if (r >= 2) {
		swapPerm(f.perm, 1, 7);
		swapPerm(f.perm, 2, 8);
		swapPerm(f.perm, 3, 9);
		r = 3 - r;
	}
	if (r == 1 && c == 0) {
		swapPerm(f.perm, 2, 4);
		swapPerm(f.perm, 3, 7);
		swapPerm(f.perm, 6, 8);
		r = 0;
		c = 1;
	}
	f.kind = r == 0 && c == 0 ? 0 : (r == 0 ? 1 : 2);
	return f;
}

constexpr int bitOf(int k)
{
	return k < 5 ? 1 << (k - 1) : 1 << (k - 2);
}

// The real edge-pair test (0 D(w4,w2), 1 D(w2,w6), 2 D(w8,w4), 3 D(w6,w8)) of two real
// neighbours; the test is symmetric in its two texels.
constexpr int realTest(int a, int b)
{
	auto is = [&](int x, int y) { return (a == x && b == y) || (a == y && b == x); };
	return is(4, 2) ? 0 : is(2, 6) ? 1 : is(8, 4) ? 2 : 3;
}

constexpr Mix mapMix(const Mix& m, const Frame& f)
{
	Mix out = m;
	for (int i = 0; i < 3; ++i)
		out.n[i] = f.perm[m.n[i]];
	return out;
}

// The rule that block position pos takes for a pattern, in real neighbours and real tests.
constexpr Rule ruleFor(int pattern, int pos)
{
	const Frame f = frameOf(pos);
	int changed = 0;
	for (int k = 1; k <= 9; ++k)
		if (k != 5 && (pattern & bitOf(f.perm[k])) != 0)
			changed |= bitOf(k);
	const char code = f.kind == 0 ? kCorner[changed >> 4][changed & 15]
	                  : f.kind == 1 ? kEdge[changed >> 4][changed & 15]
	                                : kInner[changed >> 4][changed & 15];
	Rule r = f.kind == 0 ? cornerRule(code) : f.kind == 1 ? edgeRule(code) : innerRule(code);
	if (r.test >= 0) {
		constexpr int pairs[3][2] = {{4, 2}, {2, 6}, {8, 4}};
		r.test = realTest(f.perm[pairs[r.test][0]], f.perm[pairs[r.test][1]]);
	}
	r.yes = mapMix(r.yes, f);
	r.no = mapMix(r.no, f);
	return r;
}

inline int rgbToYuv(uint32 val)
{
	const int r = val & 0xFF;
	const int g = (val >> 8) & 0xFF;
	const int b = (val >> 16) & 0xFF;
	const int Y = (r + g + b) >> 2;
	const int u = (r - b + 512) >> 2;
	const int v = (2 * g - r - b + 1024) >> 3;
	return (Y << 16) | (u << 8) | v;
}

inline bool yuvDiffer(int yuv1, int yuv2)
{
	const int dy = (yuv1 & 0xFF0000) - (yuv2 & 0xFF0000);
	const int du = (yuv1 & 0xFF00) - (yuv2 & 0xFF00);
	const int dv = (yuv1 & 0xFF) - (yuv2 & 0xFF);
	return (dy < 0 ? -dy : dy) > 0x300000 || (du < 0 ? -du : du) > 0x700 || (dv < 0 ? -dv : dv) > 6;
}

inline int Diff_888(uint32 a, uint32 b)
{
	return yuvDiffer(rgbToYuv(a), rgbToYuv(b)) ? 1 : 0;
}

// Two lanes of a texel: r and b in the low lane, g and the fourth channel in the high lane.
template <int W0, int W1, int W2, int S>
inline uint32 mixTexels(uint32 a, uint32 b, uint32 c)
{
	if constexpr (W1 == 0 && W2 == 0) {
		return a;
	} else {
		const uint32 lo = ((a & 0x00FF00FFu) * W0 + (b & 0x00FF00FFu) * W1 + (c & 0x00FF00FFu) * W2) >> S;
		const uint32 hi = (((a >> 8) & 0x00FF00FFu) * W0 + ((b >> 8) & 0x00FF00FFu) * W1 +
		                   ((c >> 8) & 0x00FF00FFu) * W2)
		                  << (8 - S);
		return (lo & 0x00FF00FFu) | (hi & 0xFF00FF00u);
	}
}

template <int P, int Pos, bool Yes>
inline uint32 applyMix(const uint32* w)
{
	constexpr Rule r = ruleFor(P, Pos);
	constexpr Mix m = Yes ? r.yes : r.no;
	return mixTexels<m.w[0], m.w[1], m.w[2], m.shift>(w[m.n[0]], w[m.n[1]], w[m.n[2]]);
}

struct Tests
{
	const uint32* w;
	int cached[4] = {-1, -1, -1, -1};
	int get(int t)
	{
		if (cached[t] < 0) {
			static constexpr int pairs[4][2] = {{4, 2}, {2, 6}, {8, 4}, {6, 8}};
			cached[t] = Diff_888(w[pairs[t][0]], w[pairs[t][1]]);
		}
		return cached[t];
	}
};

template <int P, int Pos>
inline void writeTexel(const uint32* w, Tests& tests, unsigned char* block, int BpL)
{
	constexpr Rule r = ruleFor(P, Pos);
	uint32 value;
	if constexpr (r.test < 0)
		value = applyMix<P, Pos, true>(w);
	else
		value = tests.get(r.test) ? applyMix<P, Pos, true>(w) : applyMix<P, Pos, false>(w);
	std::memcpy(block + (Pos / 4) * BpL + (Pos % 4) * 4, &value, 4);
}

template <int P, int... Pos>
void writeBlock(const uint32* w, unsigned char* block, int BpL, std::integer_sequence<int, Pos...>)
{
	Tests tests{w};
	(writeTexel<P, Pos>(w, tests, block, BpL), ...);
}

template <int P>
void blockWriter(const uint32* w, unsigned char* block, int BpL)
{
	writeBlock<P>(w, block, BpL, std::make_integer_sequence<int, 16>());
}

typedef void (*BlockWriter)(const uint32*, unsigned char*, int);

template <int... P>
constexpr std::array<BlockWriter, 256> makeWriters(std::integer_sequence<int, P...>)
{
	return {{&blockWriter<P>...}};
}

constexpr std::array<BlockWriter, 256> kWriters = makeWriters(std::make_integer_sequence<int, 256>());

inline uint32 load(const unsigned char* p)
{
	uint32 v;
	std::memcpy(&v, p, 4);
	return v;
}

} // namespace

void hq4x_8888(unsigned char* pIn, unsigned char* pOut, int Xres, int Yres, int SrcPPL, int BpL)
{
	if (Yres < 1 || Xres < 1)
		return;
	uint32 w[10];
	for (int j = 0; j < Yres; ++j) {
		const long prevline = j > 0 ? -4L * SrcPPL : 0;
		const long nextline = j < Yres - 1 ? 4L * SrcPPL : 0;
		const unsigned char* row = pIn + static_cast<long>(j) * SrcPPL * 4;
		unsigned char* outRow = pOut + static_cast<long>(j) * (16L * SrcPPL + 3L * BpL);
		for (int i = 0; i < Xres; ++i) {
			const unsigned char* p = row + 4L * i;
			w[2] = load(p + prevline);
			w[5] = load(p);
			w[8] = load(p + nextline);
			if (i > 0) {
				w[1] = load(p + prevline - 4);
				w[4] = load(p - 4);
				w[7] = load(p + nextline - 4);
			} else {
				w[1] = w[2];
				w[4] = w[5];
				w[7] = w[8];
			}
			if (i < Xres - 1) {
				w[3] = load(p + prevline + 4);
				w[6] = load(p + 4);
				w[9] = load(p + nextline + 4);
			} else {
				w[3] = w[2];
				w[6] = w[5];
				w[9] = w[8];
			}
			int pattern = 0;
			int flag = 1;
			const int yuv1 = rgbToYuv(w[5]);
			for (int k = 1; k <= 9; ++k) {
				if (k == 5)
					continue;
				if (w[k] != w[5] && yuvDiffer(yuv1, rgbToYuv(w[k])))
					pattern |= flag;
				flag <<= 1;
			}
			kWriters[pattern](w, outRow + 16L * i, BpL);
		}
	}
}
