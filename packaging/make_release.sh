#!/usr/bin/env bash
# Makes the release packages of a bundle, signed when a code-signing certificate is given:
#   OUTPUT_DIR/Orvane-<version>-x64.msi   the Windows Installer package (make_msi.cmake)
#   OUTPUT_DIR/Orvane-<version>-x64.zip   the bundle in a folder Orvane-<version>-x64/
#   OUTPUT_DIR/Orvane-<version>-x64-symbols.zip
#                                         with SYMBOLS_DIR: the bundle's stripped programs and
#                                         libraries with their debug files, in a folder
#                                         Orvane-<version>-x64-symbols/ (crash-inspect --symbols
#                                         reads it unpacked); never installed
#   OUTPUT_DIR/SHA256SUMS                 their checksums (sha256sum -c SHA256SUMS, in OUTPUT_DIR)
#
#   make_release.sh BUNDLE_DIR VERSION OUTPUT_DIR [SYMBOLS_DIR]
#
# The build's target package_release runs it (bash scripts/package); the signing tests run it
# with a certificate of their own.
#
# Environment:
#   ORVANE_SIGN_PFX            the code-signing certificate with its private key, a PKCS#12 file;
#                              unset: the packages are built unsigned
#   ORVANE_SIGN_PASSWORD_FILE  a file whose first line is the password of ORVANE_SIGN_PFX
#   ORVANE_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamping service; required when signing, since
#                              a signature without a time stamp stops verifying when the
#                              certificate expires
#   ORVANE_SIGN_NO_TIMESTAMP   1: sign without a time stamp all the same (said in one line)
#   ORVANE_PRODUCT_URL         the product's web address, which signatures carry beside the
#                              product name; required when signing, and never the placeholder
#                              https://orvane.example/
#   CMAKE_COMMAND, WIXL        cmake and wixl (default: found on PATH)
#
# With a certificate, every PE file (program or library, found by its header whatever its name:
# packaging/pe_files.sh) of a copy of the bundle is signed (Authenticode, SHA-256) and its
# signature verified against the certificate's chain, both packages are made from that copy,
# and then the .msi itself is signed; the build's bundle is never changed. Everything is made in a work folder inside OUTPUT_DIR and the
# three files are moved into place only once all of it succeeded. The packages this run would
# write are removed from OUTPUT_DIR first, so a run that fails leaves no package there: neither a
# half-signed one nor an older one that could pass for the one asked for.
#
# The password is read from its file by openssl and osslsigncode themselves: it is never an
# argument of a command, and never printed.
set -euo pipefail

say() { printf '[package] %s\n' "$*"; }
die() {
  printf '[package] error: %s\n' "$*" >&2
  exit 1
}

[ "$#" -eq 3 ] || [ "$#" -eq 4 ] ||
  die "usage: make_release.sh BUNDLE_DIR VERSION OUTPUT_DIR [SYMBOLS_DIR]"
bundle="$(realpath -m "$1")" version="$2" output_dir="$(realpath -m "$3")"
symbols="${4:+$(realpath -m "$4")}"
cmake_command="${CMAKE_COMMAND:-cmake}"
make_msi="$(cd "$(dirname "$0")" && pwd)/make_msi.cmake"
name="Orvane-$version-x64"
mkdir -p "$output_dir"
rm -f "$output_dir/$name.msi" "$output_dir/$name.zip" "$output_dir/$name-symbols.zip" \
  "$output_dir/SHA256SUMS"
[ -f "$bundle/orvanehub.exe" ] || die "$bundle/orvanehub.exe does not exist: build the bundle first"
[ -z "$symbols" ] || [ -f "$symbols/orvanehub.exe.debug" ] ||
  die "$symbols/orvanehub.exe.debug does not exist: build the bundle first"

pfx="${ORVANE_SIGN_PFX:-}"
password_file="${ORVANE_SIGN_PASSWORD_FILE:-}"
timestamp_url="${ORVANE_SIGN_TIMESTAMP_URL:-}"
no_timestamp="${ORVANE_SIGN_NO_TIMESTAMP:-}"
product_url="${ORVANE_PRODUCT_URL:-}"
placeholder_url="https://orvane.example/"
pe_files="$(cd "$(dirname "$0")" && pwd)/pe_files.sh"
if [ -z "$pfx" ]; then
  # A password or time stamp without a certificate is a mistake in the release's settings, not a
  # request for an unsigned package.
  [ -z "$password_file" ] && [ -z "$timestamp_url" ] ||
    die "ORVANE_SIGN_PASSWORD_FILE or ORVANE_SIGN_TIMESTAMP_URL is set but ORVANE_SIGN_PFX is not"
else
  [ -f "$pfx" ] && [ -r "$pfx" ] || die "cannot read the certificate ORVANE_SIGN_PFX=$pfx"
  [ -n "$password_file" ] ||
    die "ORVANE_SIGN_PASSWORD_FILE must name the file holding the password of $pfx"
  [ -f "$password_file" ] && [ -r "$password_file" ] ||
    die "cannot read the password file ORVANE_SIGN_PASSWORD_FILE=$password_file"
  [ -n "$product_url" ] || die "ORVANE_PRODUCT_URL is not set (the URL signatures carry)"
  [ "${product_url%/}" != "${placeholder_url%/}" ] ||
    die "ORVANE_PRODUCT_URL is the placeholder $placeholder_url: set the product's real web address"
  case "$no_timestamp" in
    "") [ -n "$timestamp_url" ] ||
          die "no time-stamping service: set ORVANE_SIGN_TIMESTAMP_URL (a signature without a" \
              "time stamp stops verifying when the certificate expires), or" \
              "ORVANE_SIGN_NO_TIMESTAMP=1 to sign without one" ;;
    1) [ -z "$timestamp_url" ] ||
         die "ORVANE_SIGN_TIMESTAMP_URL and ORVANE_SIGN_NO_TIMESTAMP=1 are both set" ;;
    *) die "ORVANE_SIGN_NO_TIMESTAMP must be 1 or unset, not '$no_timestamp'" ;;
  esac
fi

work="$(mktemp -d "$output_dir/.release.XXXXXX")"
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# The leaf certificate of the PKCS#12 file, in PEM; stops when the file cannot be read with the
# password. Files made by older tools use ciphers that OpenSSL 3 keeps in its legacy provider.
read_certificate() {
  local legacy
  for legacy in "" -legacy; do
    if openssl pkcs12 $legacy -in "$pfx" -passin "file:$password_file" -nokeys -clcerts \
         -out "$work/certificate.pem" 2>"$work/openssl.log" && [ -s "$work/certificate.pem" ]; then
      return 0
    fi
  done
  die "cannot read the certificate $pfx with the password in $password_file (wrong password," \
      "or not a PKCS#12 file): $(head -n 1 "$work/openssl.log")"
}

# Windows accepts a signature only from a certificate for code signing; osslsigncode signs with
# any certificate, so the purpose is checked first.
check_code_signing() {
  local usage
  usage="$(openssl x509 -in "$work/certificate.pem" -noout -ext extendedKeyUsage 2>/dev/null |
           sed -n '2,$p' | tr -s ' ' | sed 's/^ //')" || true
  grep -qw 'Code Signing' <<<"$usage" ||
    die "the certificate in $pfx ($signer) is not for code signing: its extended key usage is" \
        "'${usage:-none}', it needs Code Signing"
}

# The certificates of the PKCS#12 file's chain and the system's authorities, to verify the
# signatures against.
read_chain() {
  local legacy
  for legacy in "" -legacy; do
    if openssl pkcs12 $legacy -in "$pfx" -passin "file:$password_file" -nokeys \
         -out "$work/chain.pem" 2>/dev/null; then
      break
    fi
  done
  [ -f /etc/ssl/certs/ca-certificates.crt ] && cat /etc/ssl/certs/ca-certificates.crt >>"$work/chain.pem"
  return 0
}

# verify FILE: the signature is there, covers the file as it is, and chains to the certificate's
# authority.
verify() {
  osslsigncode verify -CAfile "$work/chain.pem" -in "$1" >"$work/verify.log" 2>&1 &&
    grep -q '^Signature verification: ok' "$work/verify.log" ||
    die "the signature of $(basename "$1") does not verify: $(grep -iE 'fail|error|mismatch' "$work/verify.log" | head -n 3 | tr '\n' ' ')"
}

# sign IN OUT: an Authenticode signature with SHA-256 digests.
sign() {
  local args=(sign -pkcs12 "$pfx" -readpass "$password_file" -h sha256 -n Orvane -i "$product_url")
  [ -z "$timestamp_url" ] || args+=(-ts "$timestamp_url")
  osslsigncode "${args[@]}" -in "$1" -out "$2" >"$work/osslsigncode.log" 2>&1 ||
    die "signing $(basename "$1") failed: $(grep -vxE 'Succeeded|Failed|' "$work/osslsigncode.log" | head -n 3 | tr '\n' ' ')"
}

staged="$work/$name"
cp -R "$bundle" "$staged"
if [ -n "$pfx" ]; then
  command -v osslsigncode >/dev/null || die "osslsigncode is not installed (bash scripts/bootstrap)"
  read_certificate
  signer="$(openssl x509 -in "$work/certificate.pem" -noout -subject -nameopt oneline | sed 's/^subject= *//')"
  check_code_signing
  read_chain
  say "signing with the certificate of $signer${timestamp_url:+, time stamps from $timestamp_url}"
  [ "$no_timestamp" != 1 ] ||
    say "signing WITHOUT a time stamp (ORVANE_SIGN_NO_TIMESTAMP=1): the signatures stop verifying when the certificate expires"
  programs="$(bash "$pe_files" "$staged")" || die "cannot list the PE files of $staged"
  [ -n "$programs" ] || die "no PE file in $staged"
  while IFS= read -r file; do
    sign "$file" "$file.signed"
    mv "$file.signed" "$file"
    verify "$file"
  done <<<"$programs"
else
  say "no ORVANE_SIGN_PFX: building unsigned packages (Windows will warn: unknown publisher)"
fi

wixl_arg=()
[ -z "${WIXL:-}" ] || wixl_arg=(-DWIXL="$WIXL")
"$cmake_command" "${wixl_arg[@]}" -DBUNDLE_DIR="$staged" -DVERSION="$version" \
  -DOUTPUT="$work/unsigned.msi" -DWXS="$work/orvane.wxs" -P "$make_msi" >"$work/make_msi.log" 2>&1 ||
  die "building the installer package failed: $(tail -n 3 "$work/make_msi.log" | tr '\n' ' ')"
if [ -n "$pfx" ]; then
  sign "$work/unsigned.msi" "$work/$name.msi"
  verify "$work/$name.msi"
else
  mv "$work/unsigned.msi" "$work/$name.msi"
fi
(cd "$work" && "$cmake_command" -E tar cf "$name.zip" --format=zip "$name") ||
  die "packing $name.zip failed"
made=("$name.msi" "$name.zip")
if [ -n "$symbols" ]; then
  cp -R "$symbols" "$work/$name-symbols"
  (cd "$work" && "$cmake_command" -E tar cf "$name-symbols.zip" --format=zip "$name-symbols") ||
    die "packing $name-symbols.zip failed"
  made+=("$name-symbols.zip")
fi
(cd "$work" && sha256sum "${made[@]}" >SHA256SUMS)

for file in "${made[@]}"; do mv "$work/$file" "$output_dir/"; done
mv "$work/SHA256SUMS" "$output_dir/SHA256SUMS"
for file in "${made[@]/#/$output_dir/}" "$output_dir/SHA256SUMS"; do
  say "$(printf '%-60s %8d kB' "$file" $(( ($(stat -c %s "$file") + 1023) / 1024 )))"
done
