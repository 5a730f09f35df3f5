#!/usr/bin/env bash
# Rebuilds the copy of the vignette kept in inst/doc/ (source, HTML and R
# code) from vignettes/zelm.Rmd, and its index build/vignette.rds. With both,
# `R CMD INSTALL .` from a clone installs the vignette as an install from a
# tarball does, so vignette("zelm") works without building a tarball first
# and without knitr. R CMD build makes fresh ones anyway (and warns that it
# replaced the files in inst/doc/). Run it after changing the vignette and
# commit inst/doc/ and build/vignette.rds.
#
#   bash tools/prebuilt-vignette.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/lib" "$work/vignette"
install_package() {
  if ! R CMD INSTALL --no-test-load -l "$work/lib" "$root" > "$work/install.log" 2>&1; then
    tail -n 30 "$work/install.log" >&2
    echo "prebuilt-vignette: the package did not install" >&2
    exit 1
  fi
}
install_package
cp "$root/vignettes/zelm.Rmd" "$work/vignette/"
(cd "$work/vignette" &&
  R_LIBS="$work/lib${R_LIBS:+:$R_LIBS}" Rscript --vanilla \
    -e 'invisible(tools::buildVignette("zelm.Rmd", tangle = TRUE, quiet = TRUE))')
mkdir -p "$root/inst/doc"
cp "$work/vignette/zelm.Rmd" "$work/vignette/zelm.html" "$work/vignette/zelm.R" \
  "$root/inst/doc/"
# Installed with the new files in place (and without an old index, which
# the installation would copy), the package has the index that R CMD build
# would write.
rm -f "$root/build/vignette.rds"
install_package
mkdir -p "$root/build"
cp "$work/lib/zelm/Meta/vignette.rds" "$root/build/vignette.rds"
echo "prebuilt-vignette: wrote inst/doc/zelm.Rmd, zelm.html, zelm.R and build/vignette.rds"
