// The small texture filters on a 256x256 texture with edges, gradients and alpha: source texels
// per second of each 2x scaler and of the same-size passes (smoothing, sharpening, deposterize),
// one core, best of several rounds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "LumenarHQ/TextureFilters.h"
#include "LumenarHQ/TxUtil.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint32_t> makeTexture(int n)
{
	std::vector<uint32_t> t(static_cast<size_t>(n) * n);
	for (int y = 0; y < n; ++y)
		for (int x = 0; x < n; ++x) {
			uint32_t r = x * 255 / (n - 1), g = y * 255 / (n - 1), b = ((x / 16 + y / 16) & 1) ? 255 : 0;
			uint32_t a = (x - n / 2) * (x - n / 2) + (y - n / 2) * (y - n / 2) < n * n / 9 ? 128 : 255;
			if ((x + y) % 37 == 0)
				r = g = b = 0;
			t[static_cast<size_t>(y) * n + x] = r | (g << 8) | (b << 16) | (a << 24);
		}
	return t;
}

} // namespace

int main()
{
	const int n = 256;
	std::vector<uint32_t> src = makeTexture(n);
	std::vector<uint32_t> dst(src.size() * 4);
	TxMemBuf::getInstance()->init(n, n);
	const struct {
		const char* name;
		uint32_t word;
		double target; // million source texels a second, 0 for none
	} steps[] = {
	    {"2x interpolating", 0x100, 20}, {"Super 2xSaI", 0x200, 20}, {"hq2x", 0x300, 20},
	    {"lq2x", 0x400, 20},             {"hq2xS", 0x600, 20},       {"lq2xS", 0x700, 20},
	    {"smooth 1", 0x01, 0},           {"smooth 4", 0x04, 0},      {"sharp 2", 0x20, 0},
	    {"deposterize + 2x", 0x1100, 0},
	};
	std::printf("%-18s %12s %10s\n", "step", "Mtexel/s", "target");
	bool met = true;
	for (const auto& s : steps) {
		double best = 1e30;
		for (int round = 0; round < 15; ++round) {
			const auto t0 = Clock::now();
			filter_8888(src.data(), n, n, dst.data(), s.word, 0);
			best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
		}
		const double rate = n * n / best / 1e6;
		std::printf("%-18s %12.1f %10s\n", s.name, rate, s.target > 0 ? (rate >= s.target ? ">= 20 met" : ">= 20 MISSED") : "-");
		if (s.target > 0 && rate < s.target)
			met = false;
	}
	std::printf("%s\n", met ? "every 2x scaler meets its target" : "a 2x scaler misses its target");
	return 0;
}
