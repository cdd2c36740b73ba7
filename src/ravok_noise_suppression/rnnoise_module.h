#pragma once
// RNNoise with its built-in model, compiled from its WebAssembly build into C at build time. The
// module keeps its states in its own linear memory; callers hold them as handles. It is the
// reference that the native denoiser (rnnoise_denoiser.h) is checked and timed against; the
// plug-in does not link it.
//
// Not thread-safe: the module has one memory and one trap target. The engine sets it up once and
// afterwards only the capture thread calls it.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Instantiates the module once; later calls return the first result. 0 on success.
int ravok_rnnoise_setup(void);

// RNNoise's frame size (480 at 48 kHz).
int ravok_rnnoise_get_frame_size(void);

// Allocates and initialises a denoiser state with the built-in model inside the module. 0 when the
// module is not set up or out of memory.
uint32_t ravok_rnnoise_create(void);

// Brings a state back to its freshly initialised form. The module offers no in-place reset, so the
// state is freed and made again; returns the new handle (0 on failure, the old one is gone).
uint32_t ravok_rnnoise_reinit(uint32_t state);

void ravok_rnnoise_destroy(uint32_t state);

// Denoises one frame in place (frame-size samples on the 16-bit scale). Returns 0, or -1 when the
// state is 0 or the module trapped (the frame is then left untouched).
int ravok_rnnoise_process_frame(uint32_t state, float* samples);

#ifdef __cplusplus
}
#endif
