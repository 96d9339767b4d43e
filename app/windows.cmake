# The native Windows program, orvelle.exe: the app, render and scene
# libraries against the real SDK headers, and the resource script through
# windres. Included by app/CMakeLists.txt in a Windows build only (see
# cmake/mingw-w64.cmake for the cross build on Linux).
enable_language(RC)

add_executable(orvelle WIN32 ${CMAKE_CURRENT_SOURCE_DIR}/orvelle.rc)
# windres finds orvelle.ico and resource.h next to the script.
target_include_directories(orvelle PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/orvelle.rc PROPERTIES
    OBJECT_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/orvelle.ico;${CMAKE_CURRENT_SOURCE_DIR}/resource.h;${PROJECT_SOURCE_DIR}/render/scheme_ids.h")

target_link_libraries(orvelle PRIVATE app render scene gdi32 user32 kernel32 shell32)
# The C and C++ runtimes go into the .exe, so it needs only the system's
# DLLs. (WinMain is asked for by app itself: app/CMakeLists.txt.)
target_link_options(orvelle PRIVATE -static -static-libgcc -static-libstdc++)
