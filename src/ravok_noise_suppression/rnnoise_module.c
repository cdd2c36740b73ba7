// Glue between the engine and the wasm2c translation of the RNNoise module: the module's imports,
// its start-up, and trap-guarded calls. Kept in C because a trap unwinds with longjmp.

#include "rnnoise_module.h"

#include <string.h>

#include "rnnoise_wasm.h"
#include "wasm-rt-impl.h"

// The env imports are handed this struct and nothing else, so the back pointer is how the heap
// import reaches the module's linear memory.
struct Z_env_instance_t {
  Z_rnnoise_instance_t* module;
};
struct Z_wasi_snapshot_preview1_instance_t {
  int unused;
};

static Z_rnnoise_instance_t g_module;
static struct Z_env_instance_t g_env = {&g_module};
static struct Z_wasi_snapshot_preview1_instance_t g_wasi;
static int g_setup_result = 1;  // 1: not tried yet
// Offsets into the module's linear memory, not host pointers. Each use adds them to the current
// data pointer, so they stay valid even if growing the memory moves it.
static uint32_t g_frame_in;
static uint32_t g_frame_out;
static const uint32_t kFrameBytes = 480 * sizeof(float);

void Z_envZ___assert_fail(struct Z_env_instance_t* env, u32 a, u32 b, u32 c, u32 d) {
  (void)env, (void)a, (void)b, (void)c, (void)d;
  // Does not return: it unwinds to the wasm_rt_impl_try of the entry point that made the call.
  wasm_rt_trap(WASM_RT_TRAP_UNREACHABLE);
}

u32 Z_envZ_emscripten_resize_heap(struct Z_env_instance_t* env, u32 requested) {
  wasm_rt_memory_t* memory = &env->module->w2c_memory;
  if (requested <= memory->size) return 1;
  // Rounds up to whole 64 KiB pages: 65537 bytes give 131072 / 65536 = 2 pages. The sum is 64-bit
  // so that a request near 4 GiB cannot wrap to a small count.
  const uint64_t pages = ((uint64_t)requested + 65535u) / 65536u;
  if (pages > memory->max_pages) return 0;
  return wasm_rt_grow_memory(memory, (uint32_t)(pages - memory->pages)) != (uint32_t)-1 ? 1 : 0;
}

// The module only writes diagnostics to stdout/stderr; they are dropped, reporting everything
// written so that it does not retry.
u32 Z_wasi_snapshot_preview1Z_fd_write(struct Z_wasi_snapshot_preview1_instance_t* wasi, u32 fd, u32 iovs, u32 count,
                                       u32 written) {
  (void)wasi, (void)fd;
  wasm_rt_memory_t* memory = &g_module.w2c_memory;
  uint32_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // An entry is 8 bytes, a data pointer and then a length, and the 4 skips to the length. The
    // 64-bit sum keeps the bounds check below from wrapping.
    const uint64_t at = (uint64_t)iovs + 8u * i + 4u;
    if (at + 4 > memory->size) return 28;  // EINVAL
    uint32_t len;
    memcpy(&len, memory->data + at, 4);
    total += len;
  }
  if ((uint64_t)written + 4 > memory->size) return 28;
  memcpy(memory->data + written, &total, 4);
  return 0;
}

int ravok_rnnoise_setup(void) {
  if (g_setup_result != 1) return g_setup_result;
  // Recorded as failed first, so a trap in the guarded calls below leaves -1 behind and later
  // calls do not instantiate a second time.
  g_setup_result = -1;
  wasm_rt_init();
  Z_rnnoise_init_module();
  Z_rnnoise_instantiate(&g_module, &g_env, &g_wasi);
  // Works like setjmp: 0 on the first pass, non-zero when a trap jumps back here. The target is
  // only valid while this function runs, so every entry point sets its own before calling the
  // module.
  if (wasm_rt_impl_try() != 0) return g_setup_result;
  Z_rnnoiseZ_emscripten_stack_init(&g_module);
  Z_rnnoiseZ___wasm_call_ctors(&g_module);
  g_frame_in = Z_rnnoiseZ_malloc(&g_module, kFrameBytes);
  g_frame_out = Z_rnnoiseZ_malloc(&g_module, kFrameBytes);
  if (g_frame_in != 0 && g_frame_out != 0) g_setup_result = 0;
  return g_setup_result;
}

int ravok_rnnoise_get_frame_size(void) {
  if (g_setup_result != 0) return 0;
  if (wasm_rt_impl_try() != 0) return 0;
  return (int)Z_rnnoiseZ_rnnoise_get_frame_size(&g_module);
}

uint32_t ravok_rnnoise_create(void) {
  if (g_setup_result != 0) return 0;
  if (wasm_rt_impl_try() != 0) return 0;
  return Z_rnnoiseZ_rnnoise_create(&g_module, 0);
}

void ravok_rnnoise_destroy(uint32_t state) {
  if (g_setup_result != 0 || state == 0) return;
  if (wasm_rt_impl_try() != 0) return;
  Z_rnnoiseZ_rnnoise_destroy(&g_module, state);
}

uint32_t ravok_rnnoise_reinit(uint32_t state) {
  // A zero handle passes through destroy untouched, so this also works as a plain create.
  ravok_rnnoise_destroy(state);
  return ravok_rnnoise_create();
}

int ravok_rnnoise_process_frame(uint32_t state, float* samples) {
  if (g_setup_result != 0 || state == 0) return -1;
  if (wasm_rt_impl_try() != 0) return -1;
  memcpy(g_module.w2c_memory.data + g_frame_in, samples, kFrameBytes);
  // The output offset comes before the input offset. The samples are overwritten only after this
  // call has returned, which is why a trap leaves the caller's frame as it was.
  Z_rnnoiseZ_rnnoise_process_frame(&g_module, state, g_frame_out, g_frame_in);
  memcpy(samples, g_module.w2c_memory.data + g_frame_out, kFrameBytes);
  return 0;
}
