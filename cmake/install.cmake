# Install rules: the deliverable of the tree, stripped, with its debug file beside it; the win32 tree adds the
# documentation and the version file. scripts/dist.sh installs both trees into build/dist/.

# Without a prefix of its own, cmake --install of either tree writes the distribution folder beside the trees.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  get_filename_component(_qk_build_root ${CMAKE_BINARY_DIR} DIRECTORY)
  set(CMAKE_INSTALL_PREFIX ${_qk_build_root}/dist CACHE PATH "where cmake --install puts the distribution" FORCE)
endif()

# qk_install_deliverable(<target>): <target>'s file at the top of the prefix. A file that carries symbols or debug
# sections is stripped of them, and they go to <file>.debug beside it (linked from the file by name, for
# debuggers); a file without any (the resource-only library) is installed as built.
function(qk_install_deliverable target)
  set(name $<TARGET_FILE_NAME:${target}>)
  install(FILES $<TARGET_FILE:${target}> DESTINATION .)
  install(CODE "
    set(_f \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${name}\")
    get_filename_component(_d \"\${_f}\" DIRECTORY)
    execute_process(COMMAND \"${CMAKE_OBJDUMP}\" -f \"\${_f}\" OUTPUT_VARIABLE _flags COMMAND_ERROR_IS_FATAL ANY)
    if(_flags MATCHES \"HAS_SYMS|HAS_DEBUG\")
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --only-keep-debug ${name} ${name}.debug
                      WORKING_DIRECTORY \"\${_d}\" COMMAND_ERROR_IS_FATAL ANY)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-all ${name} WORKING_DIRECTORY \"\${_d}\" COMMAND_ERROR_IS_FATAL ANY)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --add-gnu-debuglink=${name}.debug ${name}
                      WORKING_DIRECTORY \"\${_d}\" COMMAND_ERROR_IS_FATAL ANY)
      message(STATUS \"Stripped: \${_f} (symbols and debug sections in ${name}.debug)\")
    else()
      message(STATUS \"Nothing to strip: \${_f}\")
    endif()")
endfunction()

# "FILEVERSION a,b,c,d" of a resource script as a.b.c.d.
function(qk_rc_file_version out rc)
  file(STRINGS ${rc} line REGEX "^[ \t]*FILEVERSION")
  string(REGEX MATCHALL "[0-9]+" parts "${line}")
  list(JOIN parts "." v)
  set(${out} ${v} PARENT_SCOPE)
endfunction()

if(QK_TREE STREQUAL "win64")
  qk_install_deliverable(tsqk24ru)
elseif(QK_TREE STREQUAL "win32")
  qk_install_deliverable(qkoc)
  qk_rc_file_version(_qk_oc_version ${CMAKE_SOURCE_DIR}/extension/qkoc.rc)
  qk_rc_file_version(_qk_ru_version ${CMAKE_SOURCE_DIR}/langres/version.rc)
  file(WRITE ${CMAKE_BINARY_DIR}/VERSION
       "qkoc.qkx ${_qk_oc_version} (32-bit OLE container extension module tsqk24oc)\n"
       "tsqk24ru.dll ${_qk_ru_version} (64-bit Russian language resource library)\n")
  install(FILES ${CMAKE_BINARY_DIR}/VERSION DESTINATION .)
  install(FILES ${CMAKE_SOURCE_DIR}/docs/integration.md ${CMAKE_SOURCE_DIR}/docs/language-library.md DESTINATION doc)
endif()
