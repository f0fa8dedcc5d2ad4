# Run by CPack after it made the archive, before it copies the archive to its
# folder: prints each archive's SHA-256 and writes it there in the form that
# sha256sum -c reads.
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  file(SHA256 "${archive}" sum)
  get_filename_component(name "${archive}" NAME)
  file(WRITE "${CPACK_PACKAGE_DIRECTORY}/${name}.sha256" "${sum}  ${name}\n")
  message(STATUS "SHA-256 ${sum}  ${name}")
endforeach()
