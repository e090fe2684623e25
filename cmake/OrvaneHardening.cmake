# Hardening of every Windows program and library the build makes, stated here rather than left
# to the toolchain's defaults (runner/tests/check_pe_files.sh checks each shipped file):
# - a stack protector on every function with a local array or an address taken
#   (-fstack-protector-strong; libssp is linked in statically, so nothing more ships);
# - the checked variants of the C library's copying functions where the size is known at
#   compile time (_FORTIFY_SOURCE=2, which MinGW-w64's headers honour in optimised builds);
# - ASLR with 64-bit entropy and a relocation section (--dynamicbase, --high-entropy-va), and
#   no execution of data pages (--nxcompat).
add_compile_options(-fstack-protector-strong)
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
add_link_options(-fstack-protector-strong
  -Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va)
