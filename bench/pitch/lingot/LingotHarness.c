// Drives lingot's own estimator (its core, unchanged, built from Debian's source package by
// build-lingot.sh) on a sound read from standard input, so the pitch bench can put lingot
// beside this engine on the same samples. Only lingot's audio layer is replaced: the
// samples come from standard input instead of a sound server, scaled to 16-bit full
// scale as lingot's audio back ends scale them, in blocks of 1/150 s, and the core computes
// a reading every 1/15 s, lingot's default calculation rate.
//
// Usage: lingot-pitch RATE_HZ MIN_HZ MAX_HZ < float32 mono samples
// Prints "t_s freq_hz" per reading (0 for none), then "cpu_s SECONDS" for the estimator's
// own processor time.

#include "lingot-audio.h"
#include "lingot-config.h"
#include "lingot-core.h"
#include "lingot-signal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static lingot_audio_process_callback_t Callback;
static void* CallbackArg;
static unsigned BlockSamples;
static int RateHz;

void lingot_audio_new(lingot_audio_handler_t* audio, int audio_system_index, const char* device,
                      int sample_rate, lingot_audio_process_callback_t process_callback,
                      void* process_callback_arg) {
    (void)audio_system_index;
    (void)device;
    memset(audio, 0, sizeof(*audio));
    audio->audio_system = 0;
    audio->real_sample_rate = (unsigned)sample_rate;
    audio->read_buffer_size_samples = BlockSamples;
    Callback = process_callback;
    CallbackArg = process_callback_arg;
}

void lingot_audio_destroy(lingot_audio_handler_t* audio) {
    (void)audio;
}

int lingot_audio_start(lingot_audio_handler_t* audio) {
    (void)audio;
    return 0;
}

void lingot_audio_stop(lingot_audio_handler_t* audio) {
    (void)audio;
}

int lingot_audio_system_find_by_name(const char* audio_system_name) {
    (void)audio_system_name;
    return 0;
}

int lingot_audio_system_get_count(void) {
    return 1;
}

static double CpuSeconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: lingot-pitch RATE_HZ MIN_HZ MAX_HZ < float32 samples\n");
        return 2;
    }
    RateHz = atoi(argv[1]);
    BlockSamples = (unsigned)(RateHz / 150);

    size_t size = 0, capacity = 1 << 20;
    float* samples = malloc(capacity * sizeof(float));
    size_t got;
    while (samples && (got = fread(samples + size, sizeof(float), capacity - size, stdin)) > 0) {
        size += got;
        if (size == capacity) {
            capacity *= 2;
            samples = realloc(samples, capacity * sizeof(float));
        }
    }
    if (!samples) {
        return 1;
    }

    lingot_config_t conf;
    lingot_config_new(&conf);
    lingot_config_restore_default_values(&conf);
    conf.sample_rate = RateHz;
    conf.min_frequency = atof(argv[2]);
    conf.max_frequency = atof(argv[3]);
    lingot_config_update_internal_params(&conf);

    // The frequency locker keeps its state in statics: a fresh process per sound starts it
    // unlocked, as a freshly started lingot is.
    const double start = CpuSeconds();
    lingot_core_t core;
    lingot_core_new(&core, &conf);
    const unsigned perReading = (unsigned)(RateHz / conf.calculation_rate);
    double* block = malloc(BlockSamples * sizeof(double));
    unsigned sinceReading = 0;
    for (size_t at = 0; at + BlockSamples <= size; at += BlockSamples) {
        for (unsigned i = 0; i < BlockSamples; ++i) {
            block[i] = samples[at + i] * FLT_SAMPLE_SCALE;
        }
        Callback(block, BlockSamples, CallbackArg);
        sinceReading += BlockSamples;
        if (sinceReading >= perReading) {
            sinceReading -= perReading;
            lingot_core_compute_fundamental_fequency(&core);
            printf("%.6f %.6f\n", (double)(at + BlockSamples) / RateHz,
                   lingot_core_thread_get_result_frequency(&core));
        }
    }
    lingot_core_destroy(&core);
    printf("cpu_s %.6f\n", CpuSeconds() - start);
    free(block);
    free(samples);
    lingot_config_destroy(&conf);
    return 0;
}
