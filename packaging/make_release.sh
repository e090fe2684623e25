#!/usr/bin/env bash
# Makes the release packages of a bundle, signed when a code-signing certificate is given:
#   OUTPUT_DIR/<name>-<version>-x64.msi   the Windows Installer package (make_msi.cmake)
#   OUTPUT_DIR/<name>-<version>-x64.zip   the bundle in a folder <name>-<version>-x64/
#   OUTPUT_DIR/<name>-<version>-x64-symbols.zip
#                                         with SYMBOLS_DIR: the bundle's stripped programs and
#                                         libraries with their debug files, in a folder
#                                         <name>-<version>-x64-symbols/ (crash-inspect --symbols
#                                         reads it unpacked); never installed
#   OUTPUT_DIR/SHA256SUMS                 their checksums (sha256sum -c SHA256SUMS, in OUTPUT_DIR)
# <name> is the product's display name, from the product file (cmake/product.cmake).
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
#   ORVANE_PRODUCT_FILE        the product's identity (default: the tree's cmake/product.cmake)
#   ORVANE_PRODUCT_URL         the product's web address, which signatures carry beside the
#                              product name (default: the product file's); never the placeholder
#                              https://orvane.example/ when signing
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
here="$(cd "$(dirname "$0")" && pwd)"
make_msi="$here/make_msi.cmake"
product_file="${ORVANE_PRODUCT_FILE:-$here/../cmake/product.cmake}"
product="$("$cmake_command" -DPRODUCT_FILE="$product_file" -P "$here/../cmake/product_shell.cmake" 2>&1)" ||
  die "cannot read the product file $product_file: $product"
url_from_environment="${ORVANE_PRODUCT_URL:-}"
eval "$product"
name="$ORVANE_PRODUCT_DISPLAY_NAME-$version-x64"
program="$ORVANE_PRODUCT_PROGRAM_NAME.exe"
mkdir -p "$output_dir"
rm -f "$output_dir/$name.msi" "$output_dir/$name.zip" "$output_dir/$name-symbols.zip" \
  "$output_dir/SHA256SUMS"
[ -f "$bundle/$program" ] || die "$bundle/$program does not exist: build the bundle first"
[ -z "$symbols" ] || [ -f "$symbols/$program.debug" ] ||
  die "$symbols/$program.debug does not exist: build the bundle first"

pfx="${ORVANE_SIGN_PFX:-}"
password_file="${ORVANE_SIGN_PASSWORD_FILE:-}"
module="${ORVANE_SIGN_PKCS11_MODULE:-}"
key="${ORVANE_SIGN_PKCS11_KEY:-}"
pin_file="${ORVANE_SIGN_PIN_FILE:-}"
certs="${ORVANE_SIGN_CERTS:-}"
timestamp_url="${ORVANE_SIGN_TIMESTAMP_URL:-}"
no_timestamp="${ORVANE_SIGN_NO_TIMESTAMP:-}"
product_url="${url_from_environment:-$ORVANE_PRODUCT_URL}"
placeholder_url="https://orvane.example/"
pe_files="$(cd "$(dirname "$0")" && pwd)/pe_files.sh"
# How the release is signed: with a PKCS#12 file (pfx), with a key on a token (pkcs11), or not.
signing=""
[ -z "$pfx" ] || signing=pfx
if [ -n "$module$key$pin_file$certs" ]; then
  [ -z "$pfx$password_file" ] ||
    die "both ORVANE_SIGN_PFX/ORVANE_SIGN_PASSWORD_FILE and ORVANE_SIGN_PKCS11_* settings are set: sign with one"
  signing=pkcs11
fi
case "$signing" in
  "")
    # A password or time stamp without a certificate is a mistake in the release's settings,
    # not a request for an unsigned package.
    [ -z "$password_file" ] && [ -z "$timestamp_url" ] ||
      die "ORVANE_SIGN_PASSWORD_FILE or ORVANE_SIGN_TIMESTAMP_URL is set but ORVANE_SIGN_PFX is not" ;;
  pfx)
    [ -f "$pfx" ] && [ -r "$pfx" ] || die "cannot read the certificate ORVANE_SIGN_PFX=$pfx"
    [ -n "$password_file" ] ||
      die "ORVANE_SIGN_PASSWORD_FILE must name the file holding the password of $pfx"
    [ -f "$password_file" ] && [ -r "$password_file" ] ||
      die "cannot read the password file ORVANE_SIGN_PASSWORD_FILE=$password_file" ;;
  pkcs11)
    for variable in ORVANE_SIGN_PKCS11_MODULE ORVANE_SIGN_PKCS11_KEY ORVANE_SIGN_PIN_FILE \
                    ORVANE_SIGN_CERTS; do
      [ -n "${!variable:-}" ] || die "$variable is not set (signing with a key on a token needs" \
        "ORVANE_SIGN_PKCS11_MODULE, ORVANE_SIGN_PKCS11_KEY, ORVANE_SIGN_PIN_FILE and ORVANE_SIGN_CERTS)"
    done
    [ -f "$module" ] && [ -r "$module" ] ||
      die "cannot read the PKCS#11 module ORVANE_SIGN_PKCS11_MODULE=$module"
    # An RFC 7512 URI; the PIN never travels in it (it would show in the list of processes).
    case "$key" in
      *pin-value=* | *pin-source=*)
        die "ORVANE_SIGN_PKCS11_KEY holds a PIN (pin-value or pin-source): put the PIN in the file ORVANE_SIGN_PIN_FILE names" ;;
      pkcs11:*) ;;
      *) die "ORVANE_SIGN_PKCS11_KEY=$key is not a pkcs11: URI (RFC 7512)" ;;
    esac
    [ -f "$pin_file" ] && [ -r "$pin_file" ] && [ -n "$(head -n 1 "$pin_file")" ] ||
      die "cannot read a PIN from the first line of ORVANE_SIGN_PIN_FILE=$pin_file"
    [ -f "$certs" ] && [ -r "$certs" ] ||
      die "cannot read the certificate chain ORVANE_SIGN_CERTS=$certs" ;;
esac
if [ -n "$signing" ]; then
  [ -n "$product_url" ] || die "ORVANE_PRODUCT_URL is not set (the URL signatures carry)"
  [ "${product_url%/}" != "${placeholder_url%/}" ] ||
    die "ORVANE_PRODUCT_URL is the placeholder $placeholder_url: set the product's real web" \
        "address (ORVANE_PRODUCT_URL in $product_file, or in the environment)"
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

# The engine the release carries, said on a line of its own: the stand-in (embedding/engine),
# known by the name of its script variable (UTF-16) in its library, runs a demo script and is
# no app's engine.
if [ -f "$bundle/flutter_windows.dll" ] &&
   strings -a -el "$bundle/flutter_windows.dll" | grep -qxF STANDIN_DART_SCRIPT; then
  say "engine: the STAND-IN engine, which runs a demo script: not a release of an app (set ORVANE_ENGINE_DIR)"
else
  say "engine: $(basename "$bundle")/flutter_windows.dll, a real engine"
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

# The token's certificate: the first of the chain ORVANE_SIGN_CERTS, in PEM.
read_token_certificate() {
  openssl x509 -in "$certs" -out "$work/certificate.pem" 2>"$work/openssl.log" ||
    die "cannot read a certificate from ORVANE_SIGN_CERTS=$certs (PEM):" \
        "$(head -n 1 "$work/openssl.log")"
}

# Windows accepts a signature only from a certificate for code signing; osslsigncode signs with
# any certificate, so the purpose is checked first.
check_code_signing() {
  local usage
  usage="$(openssl x509 -in "$work/certificate.pem" -noout -ext extendedKeyUsage 2>/dev/null |
           sed -n '2,$p' | tr -s ' ' | sed 's/^ //')" || true
  grep -qw 'Code Signing' <<<"$usage" ||
    die "the certificate in ${pfx:-$certs} ($signer) is not for code signing: its extended key" \
        "usage is '${usage:-none}', it needs Code Signing"
}

# The certificates of the PKCS#12 file's chain (or ORVANE_SIGN_CERTS) and the system's
# authorities, to verify the signatures against.
read_chain() {
  local legacy
  [ "$signing" = pfx ] || cp "$certs" "$work/chain.pem"
  for legacy in "" -legacy; do
    [ "$signing" = pfx ] || break
    if openssl pkcs12 $legacy -in "$pfx" -passin "file:$password_file" -nokeys \
         -out "$work/chain.pem" 2>/dev/null; then
      break
    fi
  done
  [ -f /etc/ssl/certs/ca-certificates.crt ] && cat /etc/ssl/certs/ca-certificates.crt >>"$work/chain.pem"
  return 0
}

# verify FILE: the signature is there, covers the file as it is, chains to the certificate's
# authority, and carries a time stamp (unless ORVANE_SIGN_NO_TIMESTAMP=1).
verify() {
  osslsigncode verify -CAfile "$work/chain.pem" -in "$1" >"$work/verify.log" 2>&1 &&
    grep -q '^Signature verification: ok' "$work/verify.log" ||
    die "the signature of $(basename "$1") does not verify: $(grep -iE 'fail|error|mismatch' "$work/verify.log" | head -n 3 | tr '\n' ' ')"
  [ "$no_timestamp" = 1 ] || ! grep -q 'Timestamp is not available' "$work/verify.log" ||
    die "the signature of $(basename "$1") carries no time stamp"
}

# sign IN OUT: an Authenticode signature with SHA-256 digests. With a key on a token, the PIN
# (the first line of its file) goes to osslsigncode on its standard input: never an argument,
# never in a log. The token refuses a wrong PIN at the first file, so it is tried only once.
sign() {
  local args=(sign -h sha256 -n "$ORVANE_PRODUCT_DISPLAY_NAME" -i "$product_url")
  [ -z "$timestamp_url" ] || args+=(-ts "$timestamp_url")
  if [ "$signing" = pfx ]; then
    osslsigncode "${args[@]}" -pkcs12 "$pfx" -readpass "$password_file" -in "$1" -out "$2" \
      >"$work/osslsigncode.log" 2>&1 </dev/null
  else
    head -n 1 "$pin_file" | osslsigncode "${args[@]}" -pkcs11module "$module" -key "$key" \
      -certs "$certs" -readpass - -in "$1" -out "$2" >"$work/osslsigncode.log" 2>&1
  fi || {
    rm -f "$2"
    if grep -q 'PIN incorrect' "$work/osslsigncode.log"; then
      die "the PIN in ORVANE_SIGN_PIN_FILE=$pin_file is wrong for the key $key"
    elif grep -q 'PIN locked' "$work/osslsigncode.log"; then
      die "the token of the key $key has locked its PIN (too many wrong PINs)"
    elif grep -qE 'object not found|token not found|No matching|No slot' "$work/osslsigncode.log"; then
      die "no token of the module $module holds the key $key (the token is absent, or holds no such key)"
    fi
    die "signing $(basename "$1") failed: $(grep -vxE 'Succeeded|Failed|Engine "pkcs11" set\.|' "$work/osslsigncode.log" | head -n 3 | tr '\n' ' ')"
  }
}

staged="$work/$name"
cp -R "$bundle" "$staged"
if [ -n "$signing" ]; then
  command -v osslsigncode >/dev/null || die "osslsigncode is not installed (bash scripts/bootstrap)"
  if [ "$signing" = pfx ]; then read_certificate; else read_token_certificate; fi
  signer="$(openssl x509 -in "$work/certificate.pem" -noout -subject -nameopt oneline | sed 's/^subject= *//')"
  check_code_signing
  read_chain
  say "signing with the certificate of $signer${key:+ and its key on a token ($key)}${timestamp_url:+, time stamps from $timestamp_url}"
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
  say "no ORVANE_SIGN_PFX nor ORVANE_SIGN_PKCS11_KEY: building unsigned packages (Windows will warn: unknown publisher)"
fi

wixl_arg=()
[ -z "${WIXL:-}" ] || wixl_arg=(-DWIXL="$WIXL")
"$cmake_command" "${wixl_arg[@]}" -DPRODUCT_FILE="$product_file" -DBUNDLE_DIR="$staged" -DVERSION="$version" \
  -DOUTPUT="$work/unsigned.msi" -DWXS="$work/orvane.wxs" -P "$make_msi" >"$work/make_msi.log" 2>&1 ||
  die "building the installer package failed: $(tail -n 3 "$work/make_msi.log" | tr '\n' ' ')"
if [ -n "$signing" ]; then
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
