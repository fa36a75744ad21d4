# va_add_resources(TARGET <target> FILE <description> [DEPENDS <files>...])
# Appends the resources the description lists to the target after each link.
# Include this file where the function is needed before tools/ is read.
function(va_add_resources)
  cmake_parse_arguments(R "" "TARGET;FILE" "DEPENDS" ${ARGN})
  if(NOT R_TARGET OR NOT R_FILE)
    message(FATAL_ERROR "va_add_resources needs TARGET and FILE")
  endif()
  get_filename_component(description ${R_FILE} ABSOLUTE)
  add_custom_command(TARGET ${R_TARGET} POST_BUILD
    COMMAND $<TARGET_FILE:rescomp> ${description} $<TARGET_FILE:${R_TARGET}>
    COMMENT "Adding resources to ${R_TARGET}"
    VERBATIM)
  add_dependencies(${R_TARGET} rescomp)
  # A changed description or input relinks the target, which reruns rescomp.
  set(inputs ${description})
  foreach(dep ${R_DEPENDS})
    get_filename_component(abs ${dep} ABSOLUTE)
    list(APPEND inputs ${abs})
  endforeach()
  set_property(TARGET ${R_TARGET} APPEND PROPERTY LINK_DEPENDS ${inputs})
endfunction()
