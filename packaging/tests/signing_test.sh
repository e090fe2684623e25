#!/usr/bin/env bash
# Tests of the signed release (packaging/make_release.sh) with a throw-away certificate authority
# made here with openssl; no key is ever kept in the repository.
#
#   signing_test.sh CASE
#
# Cases:
#   setup                 the authority, a code-signing certificate and one for web servers only,
#                         in PKCS#12 files with a random password; the signed release (without a
#                         time stamp, asked for with ORVANE_SIGN_NO_TIMESTAMP=1 and said in one
#                         line) of a copy of the bundle with two files more: a program named
#                         .bin and a file named .dll that is no program; unpacked (the .msi's
#                         files and the zip's); the copy is left as it was
#   signatures            every PE file (found by its header) in both packages, and the .msi,
#                         verify against the authority and carry the product's name and URL; the
#                         other files are the bundle's; one byte changed in a signed file fails
#                         its verification; SHA256SUMS passes sha256sum -c, and fails after one
#                         byte of a package changed; the symbols archive holds, for every
#                         program and library of the build's bundle, the stripped file and its
#                         debug file
#   refused_certificates  a missing certificate, a wrong password, a file that is no PKCS#12 file,
#                         a certificate not for code signing, a time stamp that cannot be had, no
#                         time-stamping service without ORVANE_SIGN_NO_TIMESTAMP=1, and a missing
#                         or placeholder product URL each stop the release with a clear message
#                         and leave no package (nor an older one); without a certificate the
#                         release is unsigned and says so in one line
#   token                 the key on a PKCS#11 token: a SoftHSM2 token made in a temporary
#                         folder, its key generated on the token, its certificate (and one for
#                         web servers only) issued by the test authority; the release signed
#                         through the token verifies in every PE file of both packages and in the
#                         .msi, the PIN read from the first line of its file; a wrong PIN, an
#                         absent key, an absent token, a certificate not for code signing and a
#                         PIN inside the key's URI each stop the release with their one line and
#                         leave no package; the PIN is in no output. Skipped (exit 77) where
#                         softhsm2 or pkcs11-tool is missing.
# The signed package's install, run and uninstall under Wine is package_test.sh's case
# install_run_uninstall on the signed package (packaging/tests/package_tests.cmake).
#
# Environment (set by packaging/tests/package_tests.cmake): ORVANE_MAKE_RELEASE,
# ORVANE_SIGNING_TEST_DIR, ORVANE_BUNDLE_DIR, ORVANE_SYMBOLS_DIR, ORVANE_VERSION, CMAKE_COMMAND,
# WIXL.
set -uo pipefail

make_release="${ORVANE_MAKE_RELEASE:?}"
test_dir="${ORVANE_SIGNING_TEST_DIR:?}"
build_bundle="${ORVANE_BUNDLE_DIR:?}"
pe_files="$(dirname "$make_release")/pe_files.sh"
# The build's bundle with a program named .bin and a non-program named .dll (made by setup).
bundle="$test_dir/bundle"
symbols="${ORVANE_SYMBOLS_DIR:?}"
version="${ORVANE_VERSION:?}"
case_name="${1:?usage: signing_test.sh CASE}"

name="Orvane-$version-x64"
certs="$test_dir/certificates"
signed="$test_dir/signed"
product_url="https://orvane.example/signing-test"
export ORVANE_PRODUCT_URL="$product_url"

work="$(mktemp -d "${TMPDIR:-/tmp}/orvane-signing-test.XXXXXX")"
failed=0
skipped=""
token_pin=""
fail() {
  echo "FAIL: $*"
  failed=1
}
finish() {
  if [ "$failed" -ne 0 ]; then
    echo "work folder kept: $work"
    exit 1
  fi
  rm -rf "$work"
  if [ -n "$skipped" ]; then
    echo "SKIP: $case_name: $skipped"
    exit 77
  fi
  echo "PASS: $case_name"
  exit 0
}
trap finish EXIT

# release OUTPUT_DIR [VARIABLE=VALUE...]: make_release.sh of the bundle into OUTPUT_DIR with only
# the signing settings given; its output (both streams) lands in $release_output, its exit code
# in $release_exit.
release() {
  local output_dir="$1"
  shift
  release_output="$(env -u ORVANE_SIGN_PFX -u ORVANE_SIGN_PASSWORD_FILE -u ORVANE_SIGN_TIMESTAMP_URL \
                      -u ORVANE_SIGN_NO_TIMESTAMP -u ORVANE_SIGN_PKCS11_MODULE -u ORVANE_SIGN_PKCS11_KEY \
                      -u ORVANE_SIGN_PIN_FILE -u ORVANE_SIGN_CERTS \
                      "$@" bash "$make_release" "$bundle" "$version" "$output_dir" "$symbols" 2>&1)"
  release_exit=$?
  # Neither a message nor a log shows the password, nor the token's PIN.
  ! grep -qF "$(cat "$certs/password")" <<<"$release_output" ||
    fail "the release printed the certificate's password"
  [ -z "$token_pin" ] || ! grep -qF "$token_pin" <<<"$release_output" ||
    fail "the release printed the token's PIN"
}

# The checksums of every file of a folder, to see that a release leaves the bundle as it was.
tree_sums() { (cd "$1" && find . -type f -exec sha256sum {} + | sort -k 2); }

# The PE files of a folder (by header), relative to it.
programs_in() { bash "$pe_files" "$1" | sed "s|^$1/||"; }

# The files of a folder that are not PE files, relative to it.
others_in() {
  (cd "$1" && find . -type f | sed 's|^\./||' | sort) | grep -vxF -f <(programs_in "$1")
}

# verify FILE: osslsigncode's verification against the test authority; its report lands in
# $work/verify.log.
verify() { osslsigncode verify -CAfile "$certs/ca.pem" -in "$1" >"$work/verify.log" 2>&1; }

# change_byte FILE OFFSET: inverts the bits of the byte at OFFSET.
change_byte() {
  local old
  old="$(od -An -tu1 -j "$2" -N 1 "$1" | tr -d ' ')"
  printf "\\$(printf '%03o' $((old ^ 255)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# certificate NAME PURPOSE: a key and a certificate for PURPOSE (an extended key usage) issued by
# the test authority, with its chain in NAME.pfx under the test password.
certificate() {
  openssl req -newkey rsa:2048 -nodes -keyout "$certs/$1.key" -out "$certs/$1.csr" \
    -subj "/CN=Orvane test $1" 2>>"$work/openssl.log" &&
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n' "$2" \
    >"$certs/$1.ext" &&
  openssl x509 -req -in "$certs/$1.csr" -CA "$certs/ca.pem" -CAkey "$certs/ca.key" \
    -CAcreateserial -days 30 -extfile "$certs/$1.ext" -out "$certs/$1.pem" 2>>"$work/openssl.log" &&
  openssl pkcs12 -export -in "$certs/$1.pem" -inkey "$certs/$1.key" -certfile "$certs/ca.pem" \
    -passout "file:$certs/password" -out "$certs/$1.pfx" 2>>"$work/openssl.log"
}

case "$case_name" in
  setup)
    rm -rf "$test_dir"
    mkdir -p "$certs"
    openssl rand -hex 16 >"$certs/password"
    printf 'not-the-password\n' >"$certs/wrong-password"
    head -c 2048 /dev/urandom >"$certs/not-pkcs12.pfx"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$certs/ca.key" -out "$certs/ca.pem" \
      -days 30 -subj "/CN=Orvane test authority" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
      2>>"$work/openssl.log" &&
    certificate signer codeSigning && certificate web-server serverAuth ||
      { fail "openssl could not make the test certificates: $(tail -n 3 "$work/openssl.log")"; exit; }

    cp -R "$build_bundle" "$bundle"
    cp "$build_bundle/orvanehub.exe" "$bundle/data/helper.bin"
    printf 'not a program\n' >"$bundle/data/notes.dll"
    tree_sums "$bundle" >"$work/bundle.before"
    release "$signed" ORVANE_SIGN_PFX="$certs/signer.pfx" ORVANE_SIGN_PASSWORD_FILE="$certs/password" \
      ORVANE_SIGN_NO_TIMESTAMP=1
    printf '%s\n' "$release_output" >"$test_dir/signed.log"
    [ "$release_exit" -eq 0 ] || { fail "the signed release failed: $release_output"; exit; }
    lines="$(grep -c 'ORVANE_SIGN_NO_TIMESTAMP' <<<"$release_output")"
    [ "$lines" -eq 1 ] || fail "signing without a time stamp is said in $lines lines: $release_output"
    tree_sums "$bundle" | diff "$work/bundle.before" - >/dev/null ||
      fail "the signed release changed the build's bundle $bundle"

    mkdir -p "$test_dir/msi-files" "$test_dir/zip-files"
    msiextract -C "$test_dir/msi-files" "$signed/$name.msi" >/dev/null ||
      fail "msiextract could not unpack $signed/$name.msi"
    (cd "$test_dir/zip-files" && "${CMAKE_COMMAND:?}" -E tar xf "$signed/$name.zip") ||
      fail "could not unpack $signed/$name.zip"
    ;;

  signatures)
    zip_tree="$test_dir/zip-files/$name"
    msi_tree="$(dirname "$(find "$test_dir/msi-files" -name orvanehub.exe | head -n 1)")"
    programs_in "$bundle" >"$work/expected"
    [ -s "$work/expected" ] || fail "no PE file in the bundle $bundle"
    grep -qxF data/helper.bin "$work/expected" || fail "the program named .bin is not found by its header"
    grep -qxF data/notes.dll "$work/expected" && fail "a file named .dll that is no program is taken for one"
    for tree in "$zip_tree" "$msi_tree"; do
      programs_in "$tree" | diff "$work/expected" - >"$work/programs.diff" ||
        fail "the programs in $tree are not the bundle's: $(tr '\n' ' ' <"$work/programs.diff")"
      others_in "$bundle" >"$work/others"
      others_in "$tree" | diff "$work/others" - >"$work/files.diff" ||
        fail "the other files in $tree are not the bundle's: $(head -n 5 "$work/files.diff" | tr '\n' ' ')"
      while IFS= read -r other; do
        cmp -s "$bundle/$other" "$tree/$other" || fail "$tree/$other is not the bundle's"
      done <"$work/others"
      while IFS= read -r program; do
        verify "$tree/$program" ||
          fail "$tree/$program does not verify: $(grep -iE 'fail|error|no signature' "$work/verify.log" | head -n 3 | tr '\n' ' ')"
      done <"$work/expected"
    done
    verify "$signed/$name.msi" || fail "$signed/$name.msi does not verify: $(tail -n 3 "$work/verify.log" | tr '\n' ' ')"
    grep -q '^Signature verification: ok' "$work/verify.log" || fail "the .msi's report says no 'ok'"
    grep -qE "Text description: Orvane *$" "$work/verify.log" ||
      fail "the .msi's signature does not carry the product's name"
    grep -qF "URL description: $product_url" "$work/verify.log" ||
      fail "the .msi's signature does not carry the product's URL"

    # One byte changed in what a signature covers: a program and a library in the middle of
    # their code (half the size of the unsigned file, well before the signature appended after
    # it), the .msi inside its embedded cabinet (a byte of a stream, not of the file's padding).
    for damage in program library package; do
      case "$damage" in
        program) file="$zip_tree/orvanehub.exe"; offset=$(($(stat -c %s "$bundle/orvanehub.exe") / 2)) ;;
        library)
          library="$(grep -i '\.dll$' "$work/expected" | head -n 1)"
          file="$zip_tree/$library"; offset=$(($(stat -c %s "$bundle/$library") / 2)) ;;
        package)
          file="$signed/$name.msi"
          offset=$(($(grep -obUa MSCF "$file" | head -n 1 | cut -d: -f1) + 100)) ;;
      esac
      cp "$file" "$work/$damage"
      change_byte "$work/$damage" "$offset"
      cmp -s "$file" "$work/$damage" && fail "$damage: no byte was changed"
      verify "$work/$damage" && fail "$damage: $(basename "$file") with byte $offset changed still verifies"
    done

    # The checksums, read where the packages are, of exactly the two packages.
    (cd "$signed" && sha256sum -c SHA256SUMS >"$work/sha256sum.log" 2>&1) ||
      fail "sha256sum -c SHA256SUMS fails: $(tr '\n' ' ' <"$work/sha256sum.log")"
    listed="$(awk '{ print $2 }' "$signed/SHA256SUMS" | tr '\n' ' ')"
    [ "$listed" = "$name.msi $name.zip $name-symbols.zip " ] || fail "SHA256SUMS lists '$listed'"
    rm -rf "$work/symbols"
    mkdir -p "$work/symbols"
    (cd "$work/symbols" && "${CMAKE_COMMAND:-cmake}" -E tar xf "$signed/$name-symbols.zip") ||
      fail "$name-symbols.zip cannot be unpacked"
    while IFS= read -r binary; do
      for file in "$binary" "$binary.debug"; do
        [ -s "$work/symbols/$name-symbols/$file" ] || fail "$name-symbols.zip lacks $file"
      done
    done < <(cd "$build_bundle" && ls | grep -iE '\.(exe|dll)$')
    for package in "$name.msi" "$name.zip" "$name-symbols.zip"; do
      rm -rf "$work/copy"
      cp -r "$signed" "$work/copy"
      change_byte "$work/copy/$package" $(($(stat -c %s "$work/copy/$package") / 2))
      (cd "$work/copy" && sha256sum -c SHA256SUMS >/dev/null 2>&1) &&
        fail "sha256sum -c passes with one byte of $package changed"
    done
    ;;

  refused_certificates)
    # name | certificate | password file | time-stamping service | what the message says |
    # other settings (VARIABLE=VALUE, separated by spaces)
    while IFS='|' read -r refusal pfx password_file timestamp_url message others; do
      output_dir="$work/$refusal"
      # An older package in the folder: it must not be left to pass for the one asked for.
      mkdir -p "$output_dir"
      printf 'older package\n' >"$output_dir/$name.msi"
      printf 'older sums\n' >"$output_dir/SHA256SUMS"
      settings=(ORVANE_SIGN_PFX="$certs/$pfx" ORVANE_SIGN_PASSWORD_FILE="$certs/$password_file")
      [ -z "$timestamp_url" ] || settings+=(ORVANE_SIGN_TIMESTAMP_URL="$timestamp_url")
      read -r -a other_settings <<<"$others"
      release "$output_dir" "${settings[@]}" "${other_settings[@]}"
      [ "$release_exit" -ne 0 ] || fail "$refusal: the release succeeded"
      grep -qE "^\[package\] error: .*$message" <<<"$release_output" ||
        fail "$refusal: no message '$message' in: $release_output"
      left="$(ls -A "$output_dir")"
      [ -z "$left" ] || fail "$refusal: the release left ${left//$'\n'/ } in $output_dir"
    done <<EOF
missing_file|absent.pfx|password||cannot read the certificate ORVANE_SIGN_PFX=|ORVANE_SIGN_NO_TIMESTAMP=1
wrong_password|signer.pfx|wrong-password||cannot read the certificate .*wrong password|ORVANE_SIGN_NO_TIMESTAMP=1
not_pkcs12|not-pkcs12.pfx|password||cannot read the certificate .*not a PKCS#12 file|ORVANE_SIGN_NO_TIMESTAMP=1
not_for_code_signing|web-server.pfx|password||is not for code signing: its extended key usage is 'TLS Web Server Authentication'|ORVANE_SIGN_NO_TIMESTAMP=1
timestamp_unreachable|signer.pfx|password|http://127.0.0.1:1/|signing [^ ]+ failed: .*127.0.0.1:1|
no_timestamp|signer.pfx|password||no time-stamping service: set ORVANE_SIGN_TIMESTAMP_URL|
no_timestamp_not_one|signer.pfx|password||ORVANE_SIGN_NO_TIMESTAMP must be 1 or unset|ORVANE_SIGN_NO_TIMESTAMP=yes
placeholder_url|signer.pfx|password||ORVANE_PRODUCT_URL is the placeholder https://orvane.example/|ORVANE_SIGN_NO_TIMESTAMP=1 ORVANE_PRODUCT_URL=https://orvane.example/
placeholder_url_without_slash|signer.pfx|password||ORVANE_PRODUCT_URL is the placeholder|ORVANE_SIGN_NO_TIMESTAMP=1 ORVANE_PRODUCT_URL=https://orvane.example
no_product_url|signer.pfx|password||ORVANE_PRODUCT_URL is the placeholder|ORVANE_SIGN_NO_TIMESTAMP=1 ORVANE_PRODUCT_URL=
EOF

    # Without a certificate: one line says so, and the packages are there, unsigned.
    release "$work/no-certificate"
    [ "$release_exit" -eq 0 ] || fail "the unsigned release failed: $release_output"
    lines="$(grep -ci 'unsigned' <<<"$release_output")"
    [ "$lines" -eq 1 ] || fail "the unsigned release says so in $lines lines: $release_output"
    # The bundle carries the engine stand-in: a line of its own says so.
    lines="$(grep -cx '\[package\] engine: the STAND-IN engine.*' <<<"$release_output")"
    [ "$lines" -eq 1 ] || fail "the release with the stand-in says so in $lines lines: $release_output"
    (cd "$work/no-certificate" && sha256sum -c SHA256SUMS >/dev/null 2>&1) ||
      fail "the unsigned release's SHA256SUMS does not check"
    verify "$work/no-certificate/$name.msi" && fail "the unsigned release's .msi has a signature"
    ;;

  token)
    module=""
    for candidate in /usr/lib/softhsm/libsofthsm2.so /usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so; do
      [ -f "$candidate" ] && { module="$candidate"; break; }
    done
    if [ -z "$module" ] || ! command -v softhsm2-util >/dev/null || ! command -v pkcs11-tool >/dev/null; then
      skipped="softhsm2 or pkcs11-tool (opensc) is not installed (bash scripts/bootstrap installs them)"
      exit
    fi
    # The token, in a folder of this run only.
    mkdir -p "$work/tokens"
    printf 'directories.tokendir = %s\n' "$work/tokens" >"$work/softhsm2.conf"
    export SOFTHSM2_CONF="$work/softhsm2.conf"
    token_pin="$(openssl rand -hex 8)"
    # The PIN is the first line of its file; what follows is not read.
    printf '%s\nnot-the-pin\n' "$token_pin" >"$work/pin"
    printf 'wrong-pin-0000\n' >"$work/wrong-pin"
    softhsm2-util --init-token --free --label orvane-signing --pin "$token_pin" \
        --so-pin "$(openssl rand -hex 8)" >"$work/token.log" 2>&1 &&
      pkcs11-tool --module "$module" --token-label orvane-signing --login --pin "$token_pin" \
        --keypairgen --key-type rsa:2048 --id 01 --label signer >>"$work/token.log" 2>&1 &&
      pkcs11-tool --module "$module" --token-label orvane-signing --read-object --type pubkey \
        --id 01 -o "$work/public.der" >>"$work/token.log" 2>&1 &&
      openssl pkey -pubin -inform DER -in "$work/public.der" -out "$work/public.pem" \
        2>>"$work/token.log" ||
      { fail "could not make the test token: $(tail -n 3 "$work/token.log")"; exit; }
    # The token's key never leaves it: its certificates are issued for its public key (a
    # throw-away request carries the name, -force_pubkey the token's key).
    openssl req -new -newkey rsa:2048 -nodes -keyout "$work/throwaway.key" -out "$work/token.csr" \
      -subj "/CN=Orvane test token signer" 2>>"$work/token.log"
    for purpose in codeSigning serverAuth; do
      printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n' \
        "$purpose" >"$work/$purpose.ext"
      openssl x509 -req -in "$work/token.csr" -force_pubkey "$work/public.pem" -CA "$certs/ca.pem" \
        -CAkey "$certs/ca.key" -CAcreateserial -days 30 -extfile "$work/$purpose.ext" \
        -out "$work/$purpose.pem" 2>>"$work/token.log" &&
        cat "$work/$purpose.pem" "$certs/ca.pem" >"$work/$purpose-chain.pem" ||
        { fail "could not issue the token's $purpose certificate"; exit; }
    done
    key_uri="pkcs11:token=orvane-signing;object=signer;type=private"
    token_settings=(ORVANE_SIGN_PKCS11_MODULE="$module" ORVANE_SIGN_NO_TIMESTAMP=1)

    release "$work/token-release" "${token_settings[@]}" ORVANE_SIGN_PKCS11_KEY="$key_uri" \
      ORVANE_SIGN_PIN_FILE="$work/pin" ORVANE_SIGN_CERTS="$work/codeSigning-chain.pem"
    if [ "$release_exit" -ne 0 ]; then
      fail "the release signed through the token failed: $release_output"
    else
      mkdir -p "$work/token-zip"
      (cd "$work/token-zip" && "${CMAKE_COMMAND:?}" -E tar xf "$work/token-release/$name.zip") ||
        fail "could not unpack the token-signed $name.zip"
      programs_in "$bundle" >"$work/expected"
      programs_in "$work/token-zip/$name" | diff "$work/expected" - >/dev/null ||
        fail "the token-signed zip does not hold the bundle's programs"
      while IFS= read -r program; do
        verify "$work/token-zip/$name/$program" ||
          fail "$program signed through the token does not verify: $(grep -iE 'fail|error|no signature' "$work/verify.log" | head -n 3 | tr '\n' ' ')"
      done <"$work/expected"
      verify "$work/token-release/$name.msi" && grep -q '^Signature verification: ok' "$work/verify.log" ||
        fail "the token-signed .msi does not verify: $(tail -n 3 "$work/verify.log" | tr '\n' ' ')"
      grep -qF 'Subject: /CN=Orvane test token signer' "$work/verify.log" ||
        fail "the .msi is not signed by the token's certificate"
    fi

    # name | key URI | PIN file | certificate chain | what the one line says
    while IFS='|' read -r refusal uri pin_file chain message; do
      output_dir="$work/$refusal"
      mkdir -p "$output_dir"
      printf 'older package\n' >"$output_dir/$name.msi"
      release "$output_dir" "${token_settings[@]}" ORVANE_SIGN_PKCS11_KEY="$uri" \
        ORVANE_SIGN_PIN_FILE="$work/$pin_file" ORVANE_SIGN_CERTS="$work/$chain"
      [ "$release_exit" -ne 0 ] || fail "$refusal: the release succeeded"
      errors="$(grep -c '^\[package\] error: ' <<<"$release_output")"
      [ "$errors" -eq 1 ] || fail "$refusal: $errors error lines in: $release_output"
      grep -qE "^\[package\] error: .*$message" <<<"$release_output" ||
        fail "$refusal: no message '$message' in: $release_output"
      left="$(ls -A "$output_dir")"
      [ -z "$left" ] || fail "$refusal: the release left ${left//$'\n'/ } in $output_dir"
    done <<EOF
wrong_pin|$key_uri|wrong-pin|codeSigning-chain.pem|the PIN in ORVANE_SIGN_PIN_FILE=.* is wrong for the key
absent_key|pkcs11:token=orvane-signing;object=absent;type=private|pin|codeSigning-chain.pem|no token of the module .* holds the key .*object=absent
absent_token|pkcs11:token=absent-token;object=signer;type=private|pin|codeSigning-chain.pem|no token of the module .* holds the key .*token=absent-token
not_for_code_signing|$key_uri|pin|serverAuth-chain.pem|is not for code signing: its extended key usage is 'TLS Web Server Authentication'
pin_in_uri|$key_uri;pin-value=0000|pin|codeSigning-chain.pem|ORVANE_SIGN_PKCS11_KEY holds a PIN
EOF
    ;;

  *)
    fail "unknown case $case_name"
    ;;
esac
