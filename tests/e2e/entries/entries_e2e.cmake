# The entry list's context menu, sorting, typing ahead and pattern selection in the
# whole program (bin/varchiver).
if(TARGET varchiver)
	foreach(scenario entries_sort entries_typeahead entries_pattern entries_tooltip)
		add_test(NAME e2e_${scenario}
			COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/entries_scenario.sh ${scenario}
				$<TARGET_FILE:varchiver> ${VA_E2E_ARTIFACTS})
		set_tests_properties(e2e_${scenario} PROPERTIES LABELS e2e TIMEOUT 300
			ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
	endforeach()
endif()
