#pragma once
// stb_image_write's own zlib compressor, compiled for the benchmarks alone: the program's stb
// build hands its PNG compression to zlib, so a reference measured through it would measure zlib.

#include <cstddef>

namespace qm::bench {

// The zlib stream (header, DEFLATE data, Adler-32) that stb_image_write's built-in compressor
// makes of `data` at `quality`, and its length in bytes; 0 when it could not allocate.
std::size_t StbOwnZlibLength(const unsigned char* data, std::size_t size, int quality);

}
