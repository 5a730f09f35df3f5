// Registration of the library with R.  It sits at the top of src/ because R
// looks for a package's sources there; the routines live in src/binding/.
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>

#include "binding/routines.h"

namespace {

// R stores every routine as a generic function pointer; the detour through
// void (*)(void) says that the change of type is deliberate.
template <typename Routine>
DL_FUNC as_dl_func(Routine routine) {
  return reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(routine));
}

const R_CallMethodDef call_methods[] = {
    {"zelm_keypair", as_dl_func(&zelm_keypair), 1},
    {"zelm_sign", as_dl_func(&zelm_sign), 4},
    {"zelm_verify", as_dl_func(&zelm_verify), 5},
    {"zelm_encapsulate", as_dl_func(&zelm_encapsulate), 2},
    {"zelm_decapsulate", as_dl_func(&zelm_decapsulate), 3},
    {nullptr, nullptr, 0}};

}  // namespace

// The library's only exported symbol.  Afterwards the routines are reachable
// only through the registered symbols, never by name lookup.
extern "C" attribute_visible void R_init_zelm(DllInfo *dll) {
  R_registerRoutines(dll, nullptr, call_methods, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, TRUE);
}
