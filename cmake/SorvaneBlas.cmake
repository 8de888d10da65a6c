# The BLAS of the engines' basis-sized products, one for the whole build:
#   openblas  OpenBLAS (Debian's libopenblas-dev), the default;
#   blis      BLIS (Debian's libblis-dev), whose kernels are picked at run time.
# Both give the CBLAS interface that the engines call.  Every target that
# makes BLAS calls links sorvane_blas.  LAPACK, only the tests' and the
# benches' reference, is OpenBLAS's whichever BLAS this is: sorvane_lapack,
# present when SORVANE_LAPACK_FOUND.
# bench/band_pass and bench/supercells measured the two on the development
# machine (see the README's speed notes); the default is the faster one.
set(SORVANE_BLAS "openblas" CACHE STRING "BLAS the engines link: openblas or blis")
set_property(CACHE SORVANE_BLAS PROPERTY STRINGS openblas blis)

add_library(sorvane_blas INTERFACE)
add_library(sorvane_lapack INTERFACE)

# Also sets SORVANE_BLAS_THREADS_ENV, the tests' environment entry that keeps
# the library's own threads off in test programs that never call
# engine::blas_on_calling_thread.
function(sorvane_find_blas)
  if(SORVANE_BLAS STREQUAL "openblas")
    set(BLA_VENDOR OpenBLAS)
    find_package(BLAS REQUIRED)
    target_link_libraries(sorvane_blas INTERFACE BLAS::BLAS)
    find_package(LAPACK)
    if(LAPACK_FOUND)
      target_link_libraries(sorvane_lapack INTERFACE LAPACK::LAPACK)
    endif()
    set(SORVANE_LAPACK_FOUND ${LAPACK_FOUND} PARENT_SCOPE)
    set(SORVANE_BLAS_THREADS_ENV "OPENBLAS_NUM_THREADS=1" PARENT_SCOPE)
  elseif(SORVANE_BLAS STREQUAL "blis")
    set(BLA_VENDOR FLAME)  # FindBLAS's name for BLIS
    find_package(BLAS REQUIRED)
    # Debian keeps BLIS's headers in a folder per threading build
    # (blis-openmp, blis-pthread, blis-serial) and points blis.h at the
    # chosen one; cblas.h of that folder is BLIS's own.
    find_path(SORVANE_BLIS_HEADER blis.h PATH_SUFFIXES blis REQUIRED)
    get_filename_component(header "${SORVANE_BLIS_HEADER}/blis.h" REALPATH)
    get_filename_component(include_dir "${header}" DIRECTORY)
    if(NOT EXISTS "${include_dir}/cblas.h")
      message(FATAL_ERROR "SORVANE_BLAS=blis: no cblas.h beside ${header}")
    endif()
    target_link_libraries(sorvane_blas INTERFACE BLAS::BLAS)
    target_include_directories(sorvane_blas SYSTEM INTERFACE "${include_dir}")
    target_compile_definitions(sorvane_blas INTERFACE SORVANE_BLAS_BLIS)
    # OpenBLAS holds LAPACK together with its own BLAS.
    find_library(SORVANE_OPENBLAS_LIBRARY openblas)
    if(SORVANE_OPENBLAS_LIBRARY)
      target_link_libraries(sorvane_lapack INTERFACE "${SORVANE_OPENBLAS_LIBRARY}")
      set(SORVANE_LAPACK_FOUND TRUE PARENT_SCOPE)
    else()
      set(SORVANE_LAPACK_FOUND FALSE PARENT_SCOPE)
    endif()
    set(SORVANE_BLAS_THREADS_ENV "BLIS_NUM_THREADS=1" PARENT_SCOPE)
  else()
    message(FATAL_ERROR "SORVANE_BLAS must be openblas or blis, not '${SORVANE_BLAS}'")
  endif()
endfunction()
sorvane_find_blas()
message(STATUS "BLAS: ${SORVANE_BLAS}")
