# The whole uninstall's cost (uninstall_cost.cpp): the uninstall's own code,
# linked like qvdriv.exe. Included by this checkout's bench and, copied in,
# by an earlier commit's, so that both are built the same way.
add_executable(uninstall_cost WIN32 ${CMAKE_CURRENT_LIST_DIR}/uninstall_cost.cpp)
target_compile_options(uninstall_cost PRIVATE ${code_options})
target_link_options(uninstall_cost PRIVATE ${link_options})
target_link_libraries(uninstall_cost PRIVATE qvdriv_core qvdriv_portable msvcrt kernel32 user32 advapi32 shell32 gcc)
set_target_properties(uninstall_cost PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
