# Opening an entry with a test application of a private desktop, in the whole program.
if(TARGET varchiver)
	add_test(NAME e2e_open_update
		COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/open_scenario.sh open_update
			$<TARGET_FILE:varchiver> ${VA_E2E_ARTIFACTS})
	set_tests_properties(e2e_open_update PROPERTIES LABELS e2e TIMEOUT 300
		ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()
