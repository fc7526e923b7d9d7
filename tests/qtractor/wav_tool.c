/*
 * The Qtractor suite's audio helper.
 *
 *   wav_tool clip OUT.wav SECONDS
 *       writes a stereo 48 kHz clip: a few decaying plucks that fill SECONDS and end in silence
 *       only at the very end, so anything heard later in a recording comes from a tail.
 *   wav_tool measure REC.wav SECONDS
 *       finds where sound starts in a recording of that clip and prints, in dB full scale,
 *       "onset=<s> body_db=<x> tail_db=<y>": the level while the clip plays and over the second
 *       after it has ended (-200 for digital silence). Exits 1 when the recording holds no sound.
 *   wav_tool wet WET.wav DRY.wav
 *       compares a render with its dry input and prints "finite=<yes|no> diff_db=<x> tail_db=<y>":
 *       the level of wet minus dry while the input lasts, and of the wet file after it. Exits 1
 *       unless every sample is finite, the reverb changed the sound and left a tail.
 */
#include <math.h>
#include <sndfile.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { rate = 48000, channels = 2 };
static const double two_pi = 6.283185307179586;

static int write_clip(const char *path, double seconds) {
    const long frames = (long)(seconds * rate);
    float *buf = calloc((size_t)frames * channels, sizeof *buf);
    if (buf == NULL) return 1;
    /* Four notes, each with its own pitch and onset, so the clip has spectral content for the
     * reverb to follow; each decays to nothing before the clip's end. */
    const double notes[4][2] = {{0.00, 220.0}, {0.12, 330.0}, {0.24, 440.0}, {0.36, 587.33}};
    const double note_len = seconds - 0.40;
    for (int n = 0; n < 4; ++n) {
        const long start = (long)(notes[n][0] * rate);
        const long len = (long)(note_len * rate);
        for (long i = 0; i < len && start + i < frames; ++i) {
            const double t = (double)i / rate;
            const double env = exp(-5.0 * t / note_len) * (1.0 - (double)i / len);
            const double s = 0.2 * env * (sin(two_pi * notes[n][1] * t) + 0.3 * sin(2 * two_pi * notes[n][1] * t));
            buf[(start + i) * channels] += (float)s;
            buf[(start + i) * channels + 1] += (float)(s * (n % 2 ? 0.7 : 1.0));
        }
    }
    SF_INFO info = {.samplerate = rate, .channels = channels, .format = SF_FORMAT_WAV | SF_FORMAT_PCM_16};
    SNDFILE *f = sf_open(path, SFM_WRITE, &info);
    if (f == NULL) {
        fprintf(stderr, "cannot write %s: %s\n", path, sf_strerror(NULL));
        free(buf);
        return 1;
    }
    const sf_count_t written = sf_writef_float(f, buf, frames);
    sf_close(f);
    free(buf);
    return written == frames ? 0 : 1;
}

/* Mean square over both channels of frames [from, to), as dB full scale. */
static double level_db(const float *buf, int chans, long frames, long from, long to) {
    if (from < 0) from = 0;
    if (to > frames) to = frames;
    if (to <= from) return -200.0;
    double sum = 0.0;
    for (long i = from * chans; i < to * chans; ++i) sum += (double)buf[i] * buf[i];
    const double ms = sum / (double)((to - from) * chans);
    return ms > 1e-20 ? 10.0 * log10(ms) : -200.0;
}

/* The whole file as interleaved floats (free() it), or NULL with the reason printed. */
static float *read_all(const char *path, SF_INFO *info) {
    memset(info, 0, sizeof *info);
    SNDFILE *f = sf_open(path, SFM_READ, info);
    if (f == NULL) {
        fprintf(stderr, "cannot read %s: %s\n", path, sf_strerror(NULL));
        return NULL;
    }
    const long frames = (long)info->frames;
    float *buf = malloc((size_t)(frames > 0 ? frames : 1) * (size_t)info->channels * sizeof *buf);
    if (buf == NULL || sf_readf_float(f, buf, frames) != frames) {
        fprintf(stderr, "cannot read the samples of %s\n", path);
        free(buf);
        buf = NULL;
    }
    sf_close(f);
    return buf;
}

static int measure(const char *path, double seconds) {
    SF_INFO info;
    float *buf = read_all(path, &info);
    if (buf == NULL) return 2;
    const long frames = (long)info.frames;
    /* The clip starts with a full-scale pluck; a threshold far above 16-bit noise finds it. */
    long onset = -1;
    for (long i = 0; i < frames * info.channels && onset < 0; ++i) {
        if (fabsf(buf[i]) > 0.01f) onset = i / info.channels;
    }
    if (onset < 0) {
        printf("onset=none body_db=-200 tail_db=-200\n");
        free(buf);
        return 1;
    }
    const long clip = (long)(seconds * info.samplerate);
    const long gap = info.samplerate / 20; /* clears the clip's last samples and block edges */
    const double body = level_db(buf, info.channels, frames, onset, onset + clip);
    const double tail = level_db(buf, info.channels, frames, onset + clip + gap, onset + clip + gap + info.samplerate);
    const int tail_recorded = onset + clip + gap + info.samplerate <= frames;
    printf("onset=%.3f body_db=%.1f tail_db=%.1f%s\n", (double)onset / info.samplerate, body, tail,
           tail_recorded ? "" : " (recording ends inside the tail window)");
    free(buf);
    return tail_recorded ? 0 : 1;
}

static int wet(const char *wet_path, const char *dry_path) {
    SF_INFO wi, di;
    float *w = read_all(wet_path, &wi);
    float *d = read_all(dry_path, &di);
    int rc = 2;
    if (w != NULL && d != NULL && wi.channels == di.channels && wi.frames >= di.frames) {
        const int chans = wi.channels;
        int finite = 1;
        for (long i = 0; i < (long)wi.frames * chans; ++i) finite &= isfinite(w[i]) != 0;
        double sum = 0.0;
        for (long i = 0; i < (long)di.frames * chans; ++i) {
            const double e = (double)w[i] - d[i];
            sum += e * e;
        }
        const double ms = di.frames > 0 ? sum / (double)(di.frames * chans) : 0.0;
        const double diff = ms > 1e-20 ? 10.0 * log10(ms) : -200.0;
        const double tail = level_db(w, chans, (long)wi.frames, (long)di.frames, (long)wi.frames);
        printf("finite=%s diff_db=%.1f tail_db=%.1f\n", finite ? "yes" : "no", diff, tail);
        rc = finite && diff > -60.0 && tail > -100.0 ? 0 : 1;
    } else if (w != NULL && d != NULL) {
        fprintf(stderr, "the files do not match: %d/%d channels, %ld/%ld frames\n", wi.channels,
                di.channels, (long)wi.frames, (long)di.frames);
    }
    free(w);
    free(d);
    return rc;
}

int main(int argc, char **argv) {
    if (argc == 4 && strcmp(argv[1], "clip") == 0) return write_clip(argv[2], atof(argv[3]));
    if (argc == 4 && strcmp(argv[1], "measure") == 0) return measure(argv[2], atof(argv[3]));
    if (argc == 4 && strcmp(argv[1], "wet") == 0) return wet(argv[2], argv[3]);
    fprintf(stderr, "usage: wav_tool clip OUT.wav SECONDS | wav_tool measure REC.wav SECONDS | "
                    "wav_tool wet WET.wav DRY.wav\n");
    return 2;
}
