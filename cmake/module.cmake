# The SFX module quvsfx.exe: a GUI program without any C or C++ runtime.
#
# Small is a feature, so the module links with its own entry point and only
# the system libraries and libgcc (for 64-bit division on i686 and the stack
# probe). Its own tiny runtime (src/run/runtime.cpp) supplies the byte
# functions the compiler may call and operator new/delete on the process heap.
#
# Included from the top-level CMakeLists.txt for Windows builds only.

set(QUV_MODULE_FLAGS
  -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-stack-protector
  -ffunction-sections -fdata-sections -fno-ident)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  # 32-bit Windows unwinds without tables; x64 keeps its SEH tables, which
  # the system needs for stack walks.
  list(APPEND QUV_MODULE_FLAGS -fno-asynchronous-unwind-tables -fno-unwind-tables)
  set(QUV_MODULE_ENTRY _ModuleEntry)
else()
  set(QUV_MODULE_ENTRY ModuleEntry)
endif()

# The core goes into the module only, on Windows: let the linker drop what the
# module does not call.
target_compile_options(quvcore PRIVATE ${QUV_MODULE_FLAGS})

# The string table of the resources comes from the one list in
# src/support/strings.h, expanded by the preprocessor. The resource compiler wants
# a quote inside a string written as two quotes, so the C escape is rewritten.
set(QUV_STRINGS_RC ${CMAKE_BINARY_DIR}/generated/strings.rc)
add_custom_command(
  OUTPUT ${QUV_STRINGS_RC}
  COMMAND ${CMAKE_C_COMPILER} -E -P -x c -I${CMAKE_SOURCE_DIR}/src
          ${CMAKE_SOURCE_DIR}/resources/strings.rc.in -o ${QUV_STRINGS_RC}.tmp
  COMMAND ${CMAKE_COMMAND} -DIN=${QUV_STRINGS_RC}.tmp -DOUT=${QUV_STRINGS_RC}
          -P ${CMAKE_SOURCE_DIR}/cmake/rc_quotes.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/strings.rc.in ${CMAKE_SOURCE_DIR}/src/support/strings.h
          ${CMAKE_SOURCE_DIR}/cmake/rc_quotes.cmake
  VERBATIM)
add_custom_target(quvsfx_strings DEPENDS ${QUV_STRINGS_RC})

# Listed one by one: a file of the run flow or the dialogs joins the module
# when it is added here.
set(QUV_MODULE_SOURCES
  src/run/action_rules.cpp
  src/run/post_actions.cpp
  src/run/run_main.cpp
  src/run/runtime.cpp
  src/run/script_parser.cpp
  src/run/sfx_run.cpp
  src/run/sfx_script.cpp
  src/ui/html_text.cpp
  src/ui/report_sink.cpp
  src/ui/win32/browser_site.cpp
  src/ui/win32/html_viewer.cpp
  src/ui/win32/message_log.cpp
  src/ui/win32/message_table.cpp
  src/ui/win32/prompt_dialogs.cpp
  src/ui/win32/start_dialog.cpp)
list(TRANSFORM QUV_MODULE_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${CMAKE_BINARY_DIR}/generated -I${CMAKE_SOURCE_DIR}/resources -I${CMAKE_SOURCE_DIR}/src")
add_executable(quvsfx WIN32 ${QUV_MODULE_SOURCES} ${CMAKE_SOURCE_DIR}/resources/quvsfx.rc)
add_dependencies(quvsfx quvsfx_strings)
set_source_files_properties(${CMAKE_SOURCE_DIR}/resources/quvsfx.rc PROPERTIES
  OBJECT_DEPENDS "${QUV_STRINGS_RC};${CMAKE_SOURCE_DIR}/src/ui/win32/dialog_ids.h;${CMAKE_SOURCE_DIR}/resources/quvsfx.manifest;${CMAKE_SOURCE_DIR}/resources/quvsfx.ico;${CMAKE_SOURCE_DIR}/resources/quvsfx.bmp")
target_include_directories(quvsfx PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
target_compile_options(quvsfx PRIVATE
  "$<$<COMPILE_LANGUAGE:CXX>:${QUV_WARNINGS};${QUV_MODULE_FLAGS}>")
# The byte functions must not be recognised as loops that call themselves.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/run/runtime.cpp PROPERTIES
  COMPILE_OPTIONS "-fno-builtin;-fno-tree-loop-distribute-patterns")
target_link_options(quvsfx PRIVATE
  -nostartfiles -nostdlib -s -Wl,--gc-sections -Wl,-e,${QUV_MODULE_ENTRY}
  -Wl,--no-insert-timestamp)
target_link_libraries(quvsfx PRIVATE quvcore
  kernel32 user32 gdi32 comctl32 comdlg32 shell32 ole32 oleaut32 advapi32 gcc)
set_target_properties(quvsfx PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# Plain C++ link rules would add the runtime libraries back.
set_target_properties(quvsfx PROPERTIES LINKER_LANGUAGE CXX)

# Helpers of the Wine tests (tests/e2e): the dialog driver and a library that
# only announces that it was loaded. They are ordinary programs with the
# runtime.
add_executable(sfxdriver ${CMAKE_SOURCE_DIR}/tests/e2e/driver.cpp)
target_compile_options(sfxdriver PRIVATE ${QUV_WARNINGS})
target_link_options(sfxdriver PRIVATE -static -s)
set_target_properties(sfxdriver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/e2e)

add_library(fakeriched SHARED ${CMAKE_SOURCE_DIR}/tests/e2e/fake_riched.cpp)
target_compile_options(fakeriched PRIVATE ${QUV_WARNINGS})
target_link_options(fakeriched PRIVATE -static -s)
set_target_properties(fakeriched PROPERTIES PREFIX "" OUTPUT_NAME riched20
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/e2e)

# The setup program of the script tests (it records how it was started) and
# the reader of the links that the Shortcut command makes.
add_executable(sfxrecorder WIN32 ${CMAKE_SOURCE_DIR}/tests/e2e/recorder.cpp)
target_compile_options(sfxrecorder PRIVATE ${QUV_WARNINGS})
target_link_options(sfxrecorder PRIVATE -static -s)
set_target_properties(sfxrecorder PROPERTIES OUTPUT_NAME recorder RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/e2e)

add_executable(sfxlinkreader ${CMAKE_SOURCE_DIR}/tests/e2e/link_reader.cpp)
target_compile_options(sfxlinkreader PRIVATE ${QUV_WARNINGS})
target_link_options(sfxlinkreader PRIVATE -static -s)
target_link_libraries(sfxlinkreader PRIVATE ole32 uuid shell32)
set_target_properties(sfxlinkreader PROPERTIES OUTPUT_NAME linkreader RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/e2e)
