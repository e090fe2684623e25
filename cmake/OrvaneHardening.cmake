# Hardening of every Windows program and library the build makes, stated here rather than left
# to the toolchain's defaults (runner/tests/check_pe_files.sh checks each shipped file):
# - a stack protector on every function with a local array or an address taken
#   (-fstack-protector-strong), with our own runtime for it (hardening/stack_guard_win.cpp: the
#   guard and the failure functions, set up once per file from KERNEL32 alone); libssp, linked
#   in statically, still gives the checked copying functions, so nothing more ships;
# - the checked variants of the C library's copying functions where the size is known at
#   compile time (_FORTIFY_SOURCE=2, which MinGW-w64's headers honour in optimised builds);
# - ASLR with 64-bit entropy and a relocation section (--dynamicbase, --high-entropy-va), and
#   no execution of data pages (--nxcompat).
add_compile_options(-fstack-protector-strong)
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
add_link_options(-fstack-protector-strong
  -Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va)

# Every program and library made after this line links our stack protector runtime ahead of
# libssp (which the compiler driver adds last); the undefined guard makes the linker take it
# even into a file whose own objects protect no function, so libssp's object holding the same
# symbols, and its guard set-up at each load, is never linked.
add_library(orvane_stack_guard STATIC ${CMAKE_CURRENT_LIST_DIR}/../hardening/stack_guard_win.cpp)
link_libraries(orvane_stack_guard)
add_link_options(-Wl,--undefined=__stack_chk_guard)
