# The hardening Debian asks of its packages, for the optimized builds: fortified libc calls,
# stack protection, position-independent executables, and a read-only relocation table
# bound at start (relro, bindnow). Not with the sanitizers or the fuzzers, which bring their
# own instrumentation; -DTORVA_HARDENING=OFF leaves it out.
option(TORVA_HARDENING "Build with fortify, stack protection, PIE, relro and bindnow" ON)
if(TORVA_HARDENING AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$"
   AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize" AND NOT TORVA_FUZZ)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
    add_compile_options(-fcf-protection)
  endif()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
