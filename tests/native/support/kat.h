// Known-answer transcripts: the records a variant produces from the
// deterministic random source, in the text format of the shared records.
#ifndef ZELM_TEST_KAT_H
#define ZELM_TEST_KAT_H

#include <string>

#include "../../../src/binding/registry.h"

// Records for counts 0..count-1.  On a failed operation or a rejected
// verification/decapsulation, *error describes it and the text stops there.
std::string kat_sig_records(const sig_scheme &scheme, int count, std::string *error);
std::string kat_kem_records(const kem_scheme &scheme, int count, std::string *error);

// Reads tests/kat/<id>.rsp from the repository; empty when missing.
std::string kat_reference(const std::string &id);

#endif
