// zelm-ct-timing [ID...]: fixed-versus-random timing test of decapsulation
// (dudect style) for every KEM on the code path the CPU selects
// (tools/ct-timing.sh).
//
// Class 0 decapsulates one fixed, valid ciphertext; class 1 ciphertexts
// that the key rejects (from a pool of 4096 encapsulations to other keys),
// so that the rejection runs.  They are well formed: a packed coefficient
// out of range ends decapsulation early with a status the caller sees
// (public by design), and NTRU+'s status does not tell that apart from a
// rejection, so flipped bits could not be screened.  The classes are
// interleaved at random; both classes keep their inputs in a pool of 4096
// copies, and each input is copied into the same buffer before it is timed,
// so that cache placement does not differ by class.
//
// For every KEM the program prints Welch's t statistic of the two classes'
// cycle counts, over all measurements and over the measurements below each
// of a series of percentiles (long tails from interrupts hide small
// differences), and the largest |t|.  |t| above 4.5 is the usual threshold
// for a difference; it is a statistic, not a proof either way.
//
// ZELM_CT_TIMING_N sets the measurements per KEM (default 200000);
// ZELM_CT_TIMING_SAME=1 gives both classes the fixed ciphertext (the noise
// floor of the statistic on this machine).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "harness.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
static inline uint64_t ticks() {
  _mm_lfence();
  const uint64_t t = __rdtsc();
  _mm_lfence();
  return t;
}
#else
#include <ctime>
static inline uint64_t ticks() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}
#endif

namespace {

uint64_t next(uint64_t &x) {
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  return x;
}

// Welch's t of two samples, accumulated online.
struct welch {
  double n[2] = {0, 0}, mean[2] = {0, 0}, m2[2] = {0, 0};
  void add(int c, double x) {
    n[c] += 1;
    const double d = x - mean[c];
    mean[c] += d / n[c];
    m2[c] += d * (x - mean[c]);
  }
  double t() const {
    if (n[0] < 2 || n[1] < 2) return 0;
    const double v0 = m2[0] / (n[0] - 1), v1 = m2[1] / (n[1] - 1);
    const double den = std::sqrt(v0 / n[0] + v1 / n[1]);
    return den > 0 ? (mean[0] - mean[1]) / den : 0;
  }
};

struct result {
  double max_t = 0;
  int at = -1;  // crop index of max_t (-1: all measurements)
  uint64_t median[2] = {0, 0};
};

bool time_kem(const kem_scheme &s, size_t count, bool same, result &out) {
  bytes pk(s.public_key_bytes), sk(s.secret_key_bytes), ct(s.ciphertext_bytes),
      ss(s.shared_secret_bytes), ss2(s.shared_secret_bytes);
  harness_seed(91000);
  if (s.keypair(pk.data(), sk.data()) != 0) return false;
  harness_seed(91001);
  if (s.encapsulate(ct.data(), ss.data(), pk.data()) != 0) return false;

  // Class 1 inputs: a pool of well-formed ciphertexts that this key
  // rejects, encapsulations to 64 other public keys, drawn before timing and
  // used in turn.
  const size_t n = ct.size(), pool = 4096, keys = 64;
  std::vector<uint8_t> inputs(pool * n), fixed(pool * n);
  for (size_t i = 0; i < pool; i++) std::memcpy(fixed.data() + i * n, ct.data(), n);
  bytes other_pk(s.public_key_bytes), other_sk(s.secret_key_bytes);
  for (size_t i = 0; i < pool; i++) {
    if (i % (pool / keys) == 0) {
      harness_seed(92000 + i);
      if (s.keypair(other_pk.data(), other_sk.data()) != 0) return false;
    }
    harness_seed(93000 + i);
    if (s.encapsulate(inputs.data() + i * n, ss2.data(), other_pk.data()) != 0) return false;
  }
  if (same) inputs = fixed;
  uint64_t x = 0x243F6A8885A308D3ull;
  std::vector<int> cls(count);
  for (size_t i = 0; i < count; i++) cls[i] = static_cast<int>(next(x) & 1);

  std::vector<uint8_t> buf(n);
  std::vector<uint64_t> cycles(count);
  for (size_t i = 0; i < count / 10; i++) s.decapsulate(ss2.data(), ct.data(), sk.data());  // warm-up
  for (size_t i = 0; i < count; i++) {
    std::memcpy(buf.data(), (cls[i] == 0 ? fixed : inputs).data() + (i % pool) * n, n);
    const uint64_t t0 = ticks();
    s.decapsulate(ss2.data(), buf.data(), sk.data());
    cycles[i] = ticks() - t0;
  }

  // Crops: all measurements, then those below the percentiles
  // 1 - 0.5^(10 (k + 1) / crops) of the pooled counts.
  constexpr int crops = 100;
  std::vector<uint64_t> sorted = cycles;
  std::sort(sorted.begin(), sorted.end());
  welch all, cropped[crops];
  uint64_t limit[crops];
  for (int k = 0; k < crops; k++) {
    const double q = 1 - std::pow(0.5, 10.0 * (k + 1) / crops);
    limit[k] = sorted[static_cast<size_t>(q * static_cast<double>(count - 1))];
  }
  for (size_t i = 0; i < count; i++) {
    all.add(cls[i], static_cast<double>(cycles[i]));
    for (int k = 0; k < crops; k++)
      if (cycles[i] <= limit[k]) cropped[k].add(cls[i], static_cast<double>(cycles[i]));
  }
  out.max_t = std::fabs(all.t());
  for (int k = 0; k < crops; k++)
    if (std::fabs(cropped[k].t()) > out.max_t) {
      out.max_t = std::fabs(cropped[k].t());
      out.at = k;
    }
  for (int c = 0; c < 2; c++) {
    std::vector<uint64_t> one;
    for (size_t i = 0; i < count; i++)
      if (cls[i] == c) one.push_back(cycles[i]);
    std::nth_element(one.begin(), one.begin() + one.size() / 2, one.end());
    out.median[c] = one[one.size() / 2];
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  size_t count = 200000;
  if (const char *e = std::getenv("ZELM_CT_TIMING_N")) count = std::strtoull(e, nullptr, 10);
  if (count < 1000) count = 1000;
  // ZELM_CT_TIMING_SAME=1: both classes decapsulate the fixed ciphertext,
  // which shows the noise floor of |t| on this machine.
  const char *e = std::getenv("ZELM_CT_TIMING_SAME");
  const bool same = e != nullptr && e[0] == '1';
  std::printf("%-12s %10s %12s %12s %8s\n", "kem", "max |t|", "median fixed", "median rand",
              "crop");
  for (size_t r = 0; r < kem_scheme_count; r++) {
    const kem_scheme &s = kem_scheme_table[r];
    bool wanted = argc < 2;
    for (int i = 1; i < argc; i++) wanted = wanted || std::strcmp(argv[i], s.id) == 0;
    if (!wanted) continue;
    result res;
    if (!time_kem(s, count, same, res)) {
      std::printf("%-12s failed to set up\n", s.id);
      return 1;
    }
    char crop[16];
    if (res.at < 0)
      std::snprintf(crop, sizeof crop, "all");
    else
      std::snprintf(crop, sizeof crop, "%d", res.at);
    std::printf("%-12s %10.2f %12llu %12llu %8s\n", s.id, res.max_t,
                static_cast<unsigned long long>(res.median[0]),
                static_cast<unsigned long long>(res.median[1]), crop);
    std::fflush(stdout);
  }
  return 0;
}
