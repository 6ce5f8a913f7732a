// The texture enhancer's kernels and its cache-hit path on a 256x256 texture with edges,
// gradients and alpha: hq4x and xBRZ 4x on one core, xBRZ 4x in row stripes over all cores,
// the first xbrz::init, and txfilter_filter hits on a 64x64 texture.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "LumenarHQ/TextureFilters.h"
#include "bench_texture_image.h"
#include "LumenarHQ/TextureFilters_xbrz.h"
#include "txfilter.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
	return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}


template <typename F>
double bestOf(int runs, F f)
{
	double best = 1e30;
	for (int i = 0; i < runs; ++i) {
		const auto start = Clock::now();
		f();
		best = std::min(best, msSince(start));
	}
	return best;
}

} // namespace

int main()
{
	const int n = 256;
	const auto src = makeTexture(n);
	std::vector<uint32_t> out(static_cast<size_t>(n) * n * 16);

	const auto initStart = Clock::now();
	xbrz::init();
	const double initMs = msSince(initStart);

	const double hqMs = bestOf(20, [&] {
		hq4x_8888(reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(src.data())),
		          reinterpret_cast<unsigned char*>(out.data()), n, n, n, n * 16);
	});
	const double brzMs =
	    bestOf(20, [&] { xbrz::scale(4, src.data(), out.data(), n, n, xbrz::ColorFormat::ABGR); });
	const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
	const double stripesMs = bestOf(20, [&] {
		std::vector<std::thread> threads;
		for (unsigned c = 0; c < cores; ++c) {
			const int first = n * c / cores, last = n * (c + 1) / cores;
			threads.emplace_back([&, first, last] {
				xbrz::scale(4, src.data(), out.data(), n, n, xbrz::ColorFormat::ABGR, xbrz::ScalerCfg(), first, last);
			});
		}
		for (auto& t : threads)
			t.join();
	});

	// Cache hits: a 64x64 texture upscaled once, then asked for again by its checksum.
	const std::string dir = "bench_texture_cache";
	const std::wstring wdir(dir.begin(), dir.end());
	double hitsPerSecond = 0;
	if (txfilter_init(1024, 1024, 32, 0x800, 64 << 20, wdir.c_str(), wdir.c_str(), wdir.c_str(), L"BENCH", nullptr)) {
		auto small = makeTexture(64);
		LHQTexInfo info{};
		txfilter_filter(reinterpret_cast<uint8_t*>(small.data()), 64, 64, 0x8058, 0x1234, &info);
		const int hits = 2000000;
		int found = 0;
		const auto start = Clock::now();
		for (int i = 0; i < hits; ++i)
			found += txfilter_filter(reinterpret_cast<uint8_t*>(small.data()), 64, 64, 0x8058, 0x1234, &info);
		hitsPerSecond = found / (msSince(start) / 1000.0);
		txfilter_shutdown();
	}

	std::printf("xbrz::init                 %8.2f ms   (target < 150 ms)\n", initMs);
	std::printf("hq4x 256x256 one core      %8.2f ms   (target < 2 ms)\n", hqMs);
	std::printf("xBRZ 4x 256x256 one core   %8.2f ms   (target < 6 ms)\n", brzMs);
	std::printf("xBRZ 4x in %2u stripes      %8.2f ms   (target < 1.5 ms)\n", cores, stripesMs);
	std::printf("cache-hit filter 64x64     %8.0f /s   (target > 1000000 /s)\n", hitsPerSecond);
	return 0;
}
