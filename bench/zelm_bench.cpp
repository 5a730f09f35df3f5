// zelm-bench: time-stamp-counter cycles and wall-clock time of every
// operation of every variant that is built, of each Keccak-f[1600]
// implementation, and of SHAKE128/SHAKE256 beside OpenSSL's libcrypto.
//
//   zelm-bench [--budget=SECONDS] [--markdown=FILE|-] [--primitives|--schemes]
//              [Google Benchmark flags such as --benchmark_filter=REGEX]
//
// Every benchmark records one sample per call (or per batch of calls for the
// sub-microsecond primitives) and reports the median and the minimum of the
// samples: medians are robust against the interruptions of a busy machine,
// and signing, whose rejection loops make single calls vary, is judged by its
// median only.  --budget is the time aimed at per benchmark (default 1 s);
// every benchmark takes at least 15 samples.  --markdown writes the tables
// that tools/bench.sh puts into bench/results.md; --primitives runs only the
// Keccak and SHAKE benchmarks, --schemes only the variants.
#include <benchmark/benchmark.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif
#include <sys/resource.h>

#include "binding/registry.h"
#include "common/fips202.h"
#include "common/keccak_paths.h"
#include "common/keccak_x4.h"
#include "support/test_rng.h"

namespace {

uint64_t cycles_now() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_lfence();
  uint64_t t = __rdtsc();
  _mm_lfence();
  return t;
#else
  return 0;
#endif
}

double budget_seconds = 1.0;

struct summary {
  double cycles_median = 0, cycles_min = 0, us_median = 0, us_min = 0;
  size_t samples = 0;
  size_t clean = 0;        // samples without a preemption
  bool clean_used = true;  // figures from those alone
  double bytes_per_call = 0;  // for throughput benchmarks
};

// Results by benchmark name, for the Markdown tables, and the names in the
// order the benchmarks were registered (registry order for the variants).
std::map<std::string, summary> results;
std::vector<std::string> registered;

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs op (which performs `per_sample` units of work) once per benchmark
// iteration and records cycles and microseconds per unit.
// Involuntary context switches of this thread so far (Linux), or 0.
long preemptions() {
#ifdef RUSAGE_THREAD
  struct rusage ru;
  if (getrusage(RUSAGE_THREAD, &ru) == 0) return ru.ru_nivcsw;
#endif
  return 0;
}

// Runs op (which performs `per_sample` units of work) once per benchmark
// iteration and records cycles and microseconds per unit.  A sample during
// which the scheduler took the CPU away counts only when too few samples ran
// undisturbed (15, or half of them): on a busy machine that keeps other
// processes' time slices out of the figures.
void measure(benchmark::State &state, const std::string &name, double per_sample,
             double bytes_per_unit, const std::function<int()> &op) {
  std::vector<double> cyc, us, all_cyc, all_us;
  all_cyc.reserve(static_cast<size_t>(state.max_iterations));
  all_us.reserve(static_cast<size_t>(state.max_iterations));
  for (auto _ : state) {
    long p0 = preemptions();
    auto t0 = std::chrono::steady_clock::now();
    uint64_t c0 = cycles_now();
    int status = op();
    uint64_t c1 = cycles_now();
    auto t1 = std::chrono::steady_clock::now();
    long p1 = preemptions();
    if (status != 0) {
      state.SkipWithError(("operation failed with status " + std::to_string(status)).c_str());
      return;
    }
    double c = static_cast<double>(c1 - c0) / per_sample;
    double u = std::chrono::duration<double, std::micro>(t1 - t0).count() / per_sample;
    all_cyc.push_back(c);
    all_us.push_back(u);
    if (p1 == p0) {
      cyc.push_back(c);
      us.push_back(u);
    }
  }
  summary s;
  s.samples = all_cyc.size();
  s.clean = cyc.size();
  if (cyc.size() < 15 || 2 * cyc.size() < all_cyc.size()) {
    cyc = all_cyc;
    us = all_us;
    s.clean_used = false;
  }
  s.cycles_median = median_of(cyc);
  s.cycles_min = *std::min_element(cyc.begin(), cyc.end());
  s.us_median = median_of(us);
  s.us_min = *std::min_element(us.begin(), us.end());
  s.bytes_per_call = bytes_per_unit;
  results[name] = s;
  state.counters["cycles_median"] = s.cycles_median;
  state.counters["cycles_min"] = s.cycles_min;
  state.counters["us_median"] = s.us_median;
  state.counters["us_min"] = s.us_min;
  state.counters["undisturbed"] = static_cast<double>(s.clean);
  if (bytes_per_unit > 0) {
    state.counters["MB_per_s"] = bytes_per_unit / s.us_median;
    state.counters["cycles_per_byte"] = s.cycles_median / bytes_per_unit;
  }
}

// Number of samples that fits the budget, from the time of one warm call.
int64_t sample_count(const std::function<int()> &op) {
  op();
  auto t0 = std::chrono::steady_clock::now();
  op();
  double one = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  double n = budget_seconds / std::max(one, 1e-9);
  return static_cast<int64_t>(std::min(5000.0, std::max(15.0, n)));
}

// --benchmark_filter, applied before calibration so that skipped benchmarks
// cost nothing.
std::string filter;

bool selected(const std::string &name) {
  return filter.empty() || filter == "all" || std::regex_search(name, std::regex(filter));
}

// Whether any operation of a variant is selected (its set-up costs time).
bool variant_selected(const std::string &id, const char *op1, const char *op2, const char *op3) {
  return selected(id + "/" + op1) || selected(id + "/" + op2) || selected(id + "/" + op3);
}

void add(const std::string &name, double per_sample, double bytes_per_unit,
         std::function<int()> op) {
  if (!selected(name)) return;
  int64_t n = sample_count(op);
  registered.push_back(name);
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State &st) {
    measure(st, name, per_sample, bytes_per_unit, op);
  })->Iterations(n)->Unit(benchmark::kMicrosecond);
}

const uint8_t bench_seed[48] = {
    0x7a, 0x65, 0x6c, 0x6d, 0x2d, 0x62, 0x65, 0x6e, 0x63, 0x68, 0x01, 0x02,
    0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e,
    0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a,
    0x1b, 0x1c, 0x1d, 0x1e, 0x1f, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26};

// The fixed message every signing benchmark signs.
const uint8_t message59[59] = "zelm benchmark message of exactly fifty-nine bytes, fixed.";
const uint8_t empty_context[1] = {0};

// Each variant's data lives as long as the program; the lambdas refer to it.
struct sig_bench {
  const sig_scheme *row;
  std::vector<uint8_t> pk, sk, sig, pk2, sk2, sig2;
  size_t siglen = 0;
};
struct kem_bench {
  const kem_scheme *row;
  std::vector<uint8_t> pk, sk, ct, ss, pk2, sk2, ct2;
};
std::vector<sig_bench *> sig_benches;
std::vector<kem_bench *> kem_benches;
// Variants whose set-up round trip failed: the run reports them and fails.
std::vector<std::string> broken;

void register_signatures() {
  for (const sig_scheme &row : sig_scheme_table) {
    if (!variant_selected(row.id, "keypair", "sign", "verify")) continue;
    auto *b = new sig_bench{&row, std::vector<uint8_t>(row.public_key_bytes),
                            std::vector<uint8_t>(row.secret_key_bytes),
                            std::vector<uint8_t>(row.signature_bytes),
                            std::vector<uint8_t>(row.public_key_bytes),
                            std::vector<uint8_t>(row.secret_key_bytes),
                            std::vector<uint8_t>(row.signature_bytes)};
    test_rng_seed(bench_seed);
    if (row.keypair(b->pk.data(), b->sk.data()) != 0 ||
        row.sign(b->sig.data(), &b->siglen, message59, 59, empty_context, 0, b->sk.data()) != 0 ||
        row.verify(b->sig.data(), b->siglen, message59, 59, empty_context, 0, b->pk.data()) != 0) {
      broken.push_back(row.id);
      delete b;
      continue;
    }
    sig_benches.push_back(b);
    std::string id = row.id;
    add(id + "/keypair", 1, 0, [b] { return b->row->keypair(b->pk2.data(), b->sk2.data()); });
    add(id + "/sign", 1, 0, [b] {
      size_t len = 0;
      return b->row->sign(b->sig2.data(), &len, message59, 59, empty_context, 0, b->sk.data());
    });
    add(id + "/verify", 1, 0, [b] {
      return b->row->verify(b->sig.data(), b->siglen, message59, 59, empty_context, 0,
                            b->pk.data());
    });
  }
}

void register_kems() {
  for (const kem_scheme &row : kem_scheme_table) {
    if (!variant_selected(row.id, "keypair", "encapsulate", "decapsulate")) continue;
    auto *b = new kem_bench{&row,
                            std::vector<uint8_t>(row.public_key_bytes),
                            std::vector<uint8_t>(row.secret_key_bytes),
                            std::vector<uint8_t>(row.ciphertext_bytes),
                            std::vector<uint8_t>(row.shared_secret_bytes),
                            std::vector<uint8_t>(row.public_key_bytes),
                            std::vector<uint8_t>(row.secret_key_bytes),
                            std::vector<uint8_t>(row.ciphertext_bytes)};
    test_rng_seed(bench_seed);
    std::vector<uint8_t> ss2(row.shared_secret_bytes);
    if (row.keypair(b->pk.data(), b->sk.data()) != 0 ||
        row.encapsulate(b->ct.data(), b->ss.data(), b->pk.data()) != 0 ||
        row.decapsulate(ss2.data(), b->ct.data(), b->sk.data()) != 0 || ss2 != b->ss) {
      broken.push_back(row.id);
      delete b;
      continue;
    }
    kem_benches.push_back(b);
    std::string id = row.id;
    add(id + "/keypair", 1, 0, [b] { return b->row->keypair(b->pk2.data(), b->sk2.data()); });
    add(id + "/encapsulate", 1, 0, [b] {
      uint8_t ss[64];
      return b->row->encapsulate(b->ct2.data(), ss, b->pk.data());
    });
    add(id + "/decapsulate", 1, 0, [b] {
      uint8_t ss[64];
      return b->row->decapsulate(ss, b->ct.data(), b->sk.data());
    });
  }
}

// Batches keep the sub-microsecond primitives well above the cost of
// reading the counter.
constexpr int keccak_batch = 32;

void register_keccak() {
  static uint64_t st[25];
  alignas(32) static uint64_t st4[100];
  for (int i = 0; i < 25; i++) st[i] = 0x0123456789abcdefULL * static_cast<uint64_t>(i + 1);
  for (int i = 0; i < 100; i++) st4[i] = 0xfedcba9876543210ULL * static_cast<uint64_t>(i + 3);
  add("keccak_f1600/dispatch", keccak_batch, 0, [] {
    for (int i = 0; i < keccak_batch; i++) keccak_f1600(st);
    return 0;
  });
  add("keccak_f1600/generic", keccak_batch, 0, [] {
    for (int i = 0; i < keccak_batch; i++) keccak_f1600_generic(st);
    return 0;
  });
  if (zelm_cpu_has_bmi2())
    add("keccak_f1600/bmi2", keccak_batch, 0, [] {
      for (int i = 0; i < keccak_batch; i++) keccak_f1600_bmi2(st);
      return 0;
    });
  // Four permutations per call: the figures are per permutation.
  add("keccak_f1600_x4/dispatch", 4.0 * keccak_batch, 0, [] {
    for (int i = 0; i < keccak_batch; i++) keccak_f1600_x4(st4);
    return 0;
  });
  add("keccak_f1600_x4/portable", 4.0 * keccak_batch, 0, [] {
    for (int i = 0; i < keccak_batch; i++) keccak_f1600_x4_portable(st4);
    return 0;
  });
  if (zelm_cpu_has_avx2())
    add("keccak_f1600_x4/avx2", 4.0 * keccak_batch, 0, [] {
      for (int i = 0; i < keccak_batch; i++) keccak_f1600_x4_avx2(st4);
      return 0;
    });
  if (zelm_cpu_has_avx512vl())
    add("keccak_f1600_x4/avx512vl", 4.0 * keccak_batch, 0, [] {
      for (int i = 0; i < keccak_batch; i++) keccak_f1600_x4_avx512vl(st4);
      return 0;
    });
}

// SHAKE on the same inputs through zelm and through OpenSSL's EVP interface.
struct shake_case {
  const char *label;
  size_t inlen, outlen;
};
const shake_case shake_cases[] = {{"absorb 4096 B, squeeze 32 B", 4096, 32},
                                  {"absorb 32 B, squeeze 4096 B", 32, 4096}};

std::vector<uint8_t> shake_in(4 * 4096), shake_out(4 * 4096);

void register_shake() {
  for (size_t i = 0; i < shake_in.size(); i++) shake_in[i] = static_cast<uint8_t>(i * 131 + 7);
  for (int bits : {128, 256}) {
    std::string fn = "shake" + std::to_string(bits);
    EVP_MD *md = EVP_MD_fetch(nullptr, bits == 128 ? "SHAKE128" : "SHAKE256", nullptr);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    for (const shake_case &c : shake_cases) {
      size_t in = c.inlen, out = c.outlen;
      double bytes = static_cast<double>(std::max(in, out));
      std::string suffix = "/" + std::to_string(in) + "-" + std::to_string(out);
      add(fn + suffix + "/zelm", 1, bytes, [bits, in, out] {
        (bits == 128 ? shake128 : shake256)(shake_out.data(), out, shake_in.data(), in);
        return 0;
      });
      if (md != nullptr && ctx != nullptr)
        add(fn + suffix + "/openssl", 1, bytes, [md, ctx, in, out] {
          if (EVP_DigestInit_ex(ctx, md, nullptr) != 1 ||
              EVP_DigestUpdate(ctx, shake_in.data(), in) != 1 ||
              EVP_DigestFinalXOF(ctx, shake_out.data(), out) != 1)
            return 1;
          return 0;
        });
      // Four independent streams of the same lengths at once; bytes counted
      // over all four.
      add(fn + suffix + "/zelm-x4", 1, 4 * bytes, [bits, in, out] {
        uint8_t *o = shake_out.data();
        const uint8_t *i = shake_in.data();
        (bits == 128 ? shake128x4 : shake256x4)(o, o + 4096, o + 8192, o + 12288, out, i,
                                                 i + 4096, i + 8192, i + 12288, in);
        return 0;
      });
    }
  }
}

// Checks that OpenSSL and zelm agree before comparing their speed.
bool shake_agrees() {
  std::vector<uint8_t> a(1000), b(1000);
  for (int bits : {128, 256}) {
    EVP_MD *md = EVP_MD_fetch(nullptr, bits == 128 ? "SHAKE128" : "SHAKE256", nullptr);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    bool ok = md && ctx && EVP_DigestInit_ex(ctx, md, nullptr) == 1 &&
              EVP_DigestUpdate(ctx, shake_in.data(), 777) == 1 &&
              EVP_DigestFinalXOF(ctx, a.data(), a.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    if (!ok) return false;
    (bits == 128 ? shake128 : shake256)(b.data(), b.size(), shake_in.data(), 777);
    if (a != b) return false;
  }
  return true;
}

std::string fmt(double v, int prec) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", prec, v);
  return buf;
}

// 1234567 -> "1,234,567"
std::string grouped(double v) {
  std::string digits = fmt(v, 0), out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; i++) {
    out += digits[static_cast<size_t>(i)];
    if ((n - i - 1) % 3 == 0 && i != n - 1) out += ',';
  }
  return out;
}

std::string cpu_name() {
  FILE *f = std::fopen("/proc/cpuinfo", "r");
  if (f == nullptr) return "unknown CPU";
  char line[512];
  std::string name = "unknown CPU";
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "model name", 10) == 0) {
      const char *p = std::strchr(line, ':');
      if (p) {
        name = p + 2;
        while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
      }
      break;
    }
  }
  std::fclose(f);
  return name;
}

// Cycle targets per variant (key pair, sign or encapsulate, verify or
// decapsulate).  The KEMs' are the AVX2 ML-KEM figures at the same security
// level, measured beside zelm on this machine kind; HAETAE's signing and key
// pair targets come from ML-DSA's the same way.  An operation without a
// peer figure keeps the median it had when the targets were set, as a
// ceiling it must not rise above.
struct cycle_target {
  const char *id;
  double keypair, second, third;
};
const cycle_target cycle_targets[] = {
    {"NTRU+768", 13.5e3, 14e3, 12.9e3},   {"NTRU+864", 22.5e3, 22e3, 22.5e3},
    {"NTRU+1152", 29.5e3, 26e3, 28.5e3},  {"SMAUG-T128", 13.5e3, 14e3, 12.9e3},
    {"SMAUG-T192", 22.5e3, 22e3, 22.5e3}, {"SMAUG-T256", 29.5e3, 26e3, 28.5e3},
    {"TiMER", 13.5e3, 14e3, 12.9e3},      {"aimer-128f", 50e3, 1.0e6, 1.0e6},
    {"aimer-128s", 50e3, 7e6, 7e6},       {"aimer-192f", 100e3, 1.71e6, 1.68e6},
    {"aimer-192s", 100e3, 12.1e6, 12.1e6}, {"aimer-256f", 250e3, 3.6e6, 3.55e6},
    {"aimer-256s", 250e3, 25.8e6, 25.3e6}, {"haetae-mode2", 150e3, 450e3, 79e3},
    {"haetae-mode3", 250e3, 650e3, 131e3}, {"haetae-mode5", 250e3, 800e3, 156e3}};

// Cycle targets of the portable code (ZELM_FORCE_PORTABLE=1), with the same
// columns; 0 marks an operation without a target (its median is shown
// alone).  HAETAE's verification targets are the portable medians measured
// when these targets were set, as ceilings.  AIMer's signing and verification
// targets are not fixed figures: see aimer_keccak_floor.
const cycle_target portable_targets[] = {
    {"NTRU+768", 0, 0, 0},                    {"NTRU+864", 0, 0, 0},
    {"NTRU+1152", 0, 0, 0},                   {"SMAUG-T128", 74e3, 91e3, 117e3},
    {"SMAUG-T192", 126e3, 146e3, 178e3},      {"SMAUG-T256", 193e3, 214e3, 255e3},
    {"TiMER", 74e3, 91e3, 117e3},             {"aimer-128f", 0, 0, 0},
    {"aimer-128s", 0, 0, 0},                  {"aimer-192f", 0, 0, 0},
    {"aimer-192s", 0, 0, 0},                  {"aimer-256f", 0, 0, 0},
    {"aimer-256s", 0, 0, 0},                  {"haetae-mode2", 300e3, 1.74e6, 90e3},
    {"haetae-mode3", 545e3, 2.72e6, 159e3},   {"haetae-mode5", 800e3, 4.0e6, 188e3}};

// Keccak-f[1600] permutations per AIMer signing and verification (fixed for
// each variant: the batched hashes run whole four-lane batches, and the
// hidden party's lane is hashed too).  Counted with callgrind on the
// portable path (calls of keccak_f1600_generic per operation, the 59-byte
// message and empty context of these benchmarks).  The portable target of
// each operation is 1.3 times its Keccak floor: the permutation count times
// the median cycles of one generic permutation measured in the same run.
struct keccak_count {
  const char *id;
  double sign, verify;
};
const keccak_count aimer_permutations[] = {
    {"aimer-128f", 1407, 1335},   {"aimer-128s", 11243, 11205}, {"aimer-192f", 3345, 3236},
    {"aimer-192s", 26132, 26075}, {"aimer-256f", 6332, 6184},   {"aimer-256s", 48122, 48046}};
constexpr double aimer_floor_factor = 1.3;

// Whether this run measures the portable code paths.
bool portable_run() {
  const char *v = std::getenv("ZELM_FORCE_PORTABLE");
  return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

// "1.2M", "34k", "950"
std::string short_count(double v) {
  if (v >= 1e6) return fmt(v / 1e6, v >= 1e7 ? 0 : 1) + "M";
  if (v >= 1e3) return fmt(v / 1e3, 0) + "k";
  return fmt(v, 0);
}

std::string cell(const std::string &name) {
  auto it = results.find(name);
  if (it == results.end()) return "–";
  return grouped(it->second.cycles_median) + " (" + fmt(it->second.us_median, 1) + " µs)";
}

void write_markdown(const std::string &path) {
  std::string md;
  // Time-stamp-counter rate, from the sum over every benchmark.
  double cycles = 0, us = 0;
  for (const auto &kv : results) {
    cycles += kv.second.cycles_median;
    us += kv.second.us_median;
  }
  std::string rate = us > 0 ? ", counter at " + fmt(cycles / us / 1000, 2) + " GHz" : "";
  md += "Measured by `tools/bench.sh` on " + cpu_name() + " (" +
        std::to_string(benchmark::CPUInfo::Get().num_cpus) + " CPUs" + rate +
        "); median of every call's time-stamp-counter cycles, microseconds in brackets.\n"
        "Signing signs a fixed 59-byte message with an empty context. Calls during which the "
        "scheduler preempted the benchmark are left out when enough others ran undisturbed.\n\n";
  bool any_scheme = false;
  for (const std::string &name : registered)
    if (results.count(name) && name.rfind("keccak", 0) != 0 && name.rfind("shake", 0) != 0)
      any_scheme = true;
  if (any_scheme)
    md += "| variant | key pair | sign / encapsulate | verify / decapsulate |\n|---|---|---|---|\n";
  for (const kem_bench *b : kem_benches) {
    std::string id = b->row->id;
    if (!results.count(id + "/keypair") && !results.count(id + "/encapsulate") &&
        !results.count(id + "/decapsulate"))
      continue;
    md += "| " + id + " | " + cell(id + "/keypair") + " | " + cell(id + "/encapsulate") +
          " | " + cell(id + "/decapsulate") + " |\n";
  }
  for (const sig_bench *b : sig_benches) {
    std::string id = b->row->id;
    if (!results.count(id + "/keypair") && !results.count(id + "/sign") &&
        !results.count(id + "/verify"))
      continue;
    md += "| " + id + " | " + cell(id + "/keypair") + " | " + cell(id + "/sign") + " | " +
          cell(id + "/verify") + " |\n";
  }

  // A portable run is judged by the portable targets below instead.
  if (any_scheme && !portable_run()) {
    md += "\nAgainst the targets (median cycles / target; at most 1 meets it). The KEM targets "
          "are the AVX2 ML-KEM figures at the same security level, HAETAE's key pair and "
          "signing targets ML-DSA's; the other targets are ceilings:\n\n"
          "| variant | key pair | sign / encapsulate | verify / decapsulate |\n|---|---|---|---|\n";
    for (const cycle_target &t : cycle_targets) {
      bool kem = find_kem_scheme(t.id) != nullptr;
      std::string id = t.id;
      const char *ops[3] = {"keypair", kem ? "encapsulate" : "sign", kem ? "decapsulate" : "verify"};
      double goal[3] = {t.keypair, t.second, t.third};
      std::string line = "| " + id + " |";
      bool any = false;
      for (int k = 0; k < 3; k++) {
        auto it = results.find(id + "/" + ops[k]);
        if (it == results.end()) {
          line += " – |";
          continue;
        }
        any = true;
        double m = it->second.cycles_median;
        line += " " + short_count(m) + " / " + short_count(goal[k]) + " = " + fmt(m / goal[k], 2) +
                " |";
      }
      if (any) md += line + "\n";
    }
  }
  if (any_scheme && portable_run()) {
    // The floor needs the generic permutation of this run.
    auto perm = results.find("keccak_f1600/generic");
    const double perm_cycles = perm == results.end() ? 0 : perm->second.cycles_median;
    md += "\nPortable code (ZELM_FORCE_PORTABLE=1) against its targets (median cycles / target; "
          "at most 1 meets it). AIMer's signing and verification targets are " +
          fmt(aimer_floor_factor, 1) +
          " times the Keccak floor: permutations per operation (counted with a profile) times "
          "the median of one generic permutation in this run (" +
          (perm_cycles > 0 ? grouped(perm_cycles) + " cycles" : std::string("not measured")) +
          "), shown as the floor ratio. HAETAE's verification targets are ceilings; operations "
          "without a target show their median:\n\n"
          "| variant | key pair | sign / encapsulate | verify / decapsulate | floor ratio "
          "(sign, verify) |\n|---|---|---|---|---|\n";
    for (const cycle_target &t : portable_targets) {
      bool kem = find_kem_scheme(t.id) != nullptr;
      std::string id = t.id;
      const char *ops[3] = {"keypair", kem ? "encapsulate" : "sign", kem ? "decapsulate" : "verify"};
      double goal[3] = {t.keypair, t.second, t.third};
      double floor[3] = {0, 0, 0};
      for (const keccak_count &k : aimer_permutations)
        if (id == k.id && perm_cycles > 0) {
          floor[1] = k.sign * perm_cycles;
          floor[2] = k.verify * perm_cycles;
          goal[1] = aimer_floor_factor * floor[1];
          goal[2] = aimer_floor_factor * floor[2];
        }
      std::string line = "| " + id + " |", ratios;
      bool any = false;
      for (int k = 0; k < 3; k++) {
        auto it = results.find(id + "/" + ops[k]);
        if (it == results.end()) {
          line += " – |";
          continue;
        }
        any = true;
        double m = it->second.cycles_median;
        if (goal[k] > 0)
          line += " " + short_count(m) + " / " + short_count(goal[k]) + " = " +
                  fmt(m / goal[k], 2) + " |";
        else
          line += " " + short_count(m) + " |";
        if (floor[k] > 0) ratios += (ratios.empty() ? "" : ", ") + fmt(m / floor[k], 2);
      }
      if (any) md += line + " " + (ratios.empty() ? "–" : ratios) + " |\n";
    }
  }
  if (any_scheme) {
    md += "\nEvery operation in detail (cycles and microseconds, median and minimum):\n\n";
    md += "| benchmark | median cycles | min cycles | median µs | min µs | samples "
          "(undisturbed) |\n|---|---:|---:|---:|---:|---:|\n";
  }
  auto row = [&](const std::string &name, const summary &s) {
    md += "| " + name + " | " + grouped(s.cycles_median) + " | " + grouped(s.cycles_min) + " | " +
          fmt(s.us_median, 2) + " | " + fmt(s.us_min, 2) + " | " + std::to_string(s.samples) +
          " (" + std::to_string(s.clean) + (s.clean_used ? "" : ", all used") + ") |\n";
  };
  for (const std::string &name : registered) {
    auto it = results.find(name);
    if (it != results.end() && name.rfind("keccak", 0) != 0 && name.rfind("shake", 0) != 0)
      row(name, it->second);
  }

  bool any_keccak = false;
  for (const auto &kv : results) any_keccak = any_keccak || kv.first.rfind("keccak", 0) == 0;
  if (any_keccak) {
    md += "\nKeccak-f[1600], cycles per permutation (x4: one quarter of a 4-way call); "
          "`dispatch` is what the library runs on this machine (4-way path: " +
          std::string(keccak_x4_path()) +
          "); targets: at most 1,100 cycles for one permutation, 400 per permutation on a "
          "4-way path:\n\n";
    md += "| implementation | median cycles | min cycles | median ns |\n|---|---:|---:|---:|\n";
    for (const std::string &name : registered) {
      auto it = results.find(name);
      if (it != results.end() && name.rfind("keccak", 0) == 0)
        md += "| " + name + " | " + grouped(it->second.cycles_median) + " | " +
              grouped(it->second.cycles_min) + " | " + fmt(it->second.us_median * 1000, 1) + " |\n";
    }

  }
  bool any_shake = false;
  for (const auto &kv : results) any_shake = any_shake || kv.first.rfind("shake", 0) == 0;
  if (any_shake) {
    std::string ossl = OpenSSL_version(OPENSSL_VERSION);
    ossl = ossl.substr(0, ossl.find(' ', 8));
    md += "\nSHAKE on the same input in the same run, zelm beside " + ossl +
          " (EVP); MB/s over the longer of input and output (x4: four streams "
          "together), median cycles per byte; target: within 10% of OpenSSL or faster:\n\n";
    md += "| function | work | zelm MB/s | OpenSSL MB/s | zelm / OpenSSL | zelm cycles/B | "
          "OpenSSL cycles/B | zelm-x4 MB/s |\n|---|---|---:|---:|---:|---:|---:|---:|\n";
    for (int bits : {128, 256})
      for (const shake_case &c : shake_cases) {
        std::string base = "shake" + std::to_string(bits) + "/" + std::to_string(c.inlen) + "-" +
                           std::to_string(c.outlen);
        auto z = results.find(base + "/zelm"), o = results.find(base + "/openssl"),
             x = results.find(base + "/zelm-x4");
        if (z == results.end()) continue;
        double zm = z->second.bytes_per_call / z->second.us_median;
        std::string om = "–", ratio = "–", oc = "–", xm = "–";
        if (o != results.end()) {
          double v = o->second.bytes_per_call / o->second.us_median;
          om = fmt(v, 0);
          ratio = fmt(zm / v, 2);
          oc = fmt(o->second.cycles_median / o->second.bytes_per_call, 2);
        }
        if (x != results.end()) xm = fmt(x->second.bytes_per_call / x->second.us_median, 0);
        md += "| SHAKE" + std::to_string(bits) + " | " + c.label + " | " + fmt(zm, 0) + " | " + om +
              " | " + ratio + " | " + fmt(z->second.cycles_median / z->second.bytes_per_call, 2) +
              " | " + oc + " | " + xm + " |\n";
      }
  }

  if (path == "-") {
    std::fwrite(md.data(), 1, md.size(), stdout);
    return;
  }
  FILE *f = std::fopen(path.c_str(), "w");
  if (f == nullptr) {
    std::fprintf(stderr, "zelm-bench: cannot write %s\n", path.c_str());
    return;
  }
  std::fwrite(md.data(), 1, md.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char **argv) {
  std::string markdown;
  std::vector<char *> args;
  bool only_primitives = false, only_schemes = false;
  for (int i = 0; i < argc; i++) {
    std::string a = argv[i];
    if (a.rfind("--budget=", 0) == 0) {
      budget_seconds = std::atof(a.c_str() + 9);
    } else if (a.rfind("--markdown=", 0) == 0) {
      markdown = a.substr(11);
    } else if (a.rfind("--benchmark_filter=", 0) == 0) {
      filter = a.substr(19);
      args.push_back(argv[i]);
    } else if (a == "--primitives") {
      only_primitives = true;
    } else if (a == "--schemes") {
      only_schemes = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  if (!shake_agrees()) {
    std::fprintf(stderr, "zelm-bench: zelm's SHAKE and OpenSSL's differ\n");
    return 1;
  }
  if (!only_schemes) {
    register_keccak();
    register_shake();
  } else if (portable_run()) {
    // The portable table's AIMer targets need one generic permutation.
    add("keccak_f1600/generic", keccak_batch, 0, [] {
      static uint64_t st[25] = {1};
      for (int i = 0; i < keccak_batch; i++) keccak_f1600_generic(st);
      return 0;
    });
  }
  if (!only_primitives) {
    register_kems();
    register_signatures();
  }
  if (!broken.empty()) {
    std::fprintf(stderr, "zelm-bench: key pair, signing or encapsulation round trip fails:");
    for (const std::string &s : broken) std::fprintf(stderr, " %s", s.c_str());
    std::fprintf(stderr, "\n");
    return 1;
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!markdown.empty()) write_markdown(markdown);
  return 0;
}
