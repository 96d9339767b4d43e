# Build for the browser (WebAssembly) with Debian's emscripten package:
#   cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-web --target orvelle   # -> build-web/app/orvelle.html, .js, .wasm
# or simply `bash scripts/web.sh`, which also serves the page.
#
# Debian's emscripten keeps its cache of prebuilt system libraries read-only
# in /usr/share/emscripten/cache and runs its JavaScript tools with the
# machine's node. So every call of emcc here gets:
#   - EM_CACHE in the build folder, seeded with links to the prebuilt
#     libraries and writable, so that a library missing from it can be built
#     and the cache lock can be taken by any user;
#   - NODE_PATH to Debian's node modules (acorn, terser, ...), which a node
#     from elsewhere does not look in.
if(NOT ORVELLE_EM_CACHE)
    set(ORVELLE_EM_CACHE ${CMAKE_BINARY_DIR}/emcache CACHE PATH "Emscripten's cache for this build")
endif()
set(ORVELLE_EM_SYSTEM_CACHE /usr/share/emscripten/cache)
if(NOT EXISTS ${ORVELLE_EM_CACHE}/sysroot_install.stamp AND EXISTS ${ORVELLE_EM_SYSTEM_CACHE})
    file(MAKE_DIRECTORY ${ORVELLE_EM_CACHE})
    execute_process(COMMAND cp -rs ${ORVELLE_EM_SYSTEM_CACHE}/. ${ORVELLE_EM_CACHE}/
        RESULT_VARIABLE _seeded)
    # The lock must be a file of our own, not a link to root's.
    file(REMOVE ${ORVELLE_EM_CACHE}/cache.lock)
    if(NOT _seeded EQUAL 0)
        message(FATAL_ERROR "cannot seed ${ORVELLE_EM_CACHE} from ${ORVELLE_EM_SYSTEM_CACHE}")
    endif()
endif()
set(ENV{EM_CACHE} ${ORVELLE_EM_CACHE})
set(ENV{EM_FROZEN_CACHE} "")
if(EXISTS /usr/share/nodejs)
    set(ENV{NODE_PATH} /usr/share/nodejs)
endif()

include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# The same environment for the compiles and links of the build itself.
set(_orvelle_em_env ${CMAKE_COMMAND} -E env EM_CACHE=${ORVELLE_EM_CACHE} EM_FROZEN_CACHE=
    NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_COMPILER_LAUNCHER ${_orvelle_em_env})
set(CMAKE_CXX_COMPILER_LAUNCHER ${_orvelle_em_env})
set(CMAKE_C_LINKER_LAUNCHER ${_orvelle_em_env})
set(CMAKE_CXX_LINKER_LAUNCHER ${_orvelle_em_env})
