# The sources of a target as full paths, for the builds that compile the same code
# again with flags of their own: the DOS program (dospc/) and the freestanding check
# (tests/freestanding/). Each folder lists its sources by name, so that a new file
# shows in review.
function(zum_sources_of target out_var)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  list(TRANSFORM sources PREPEND ${folder}/)
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()
