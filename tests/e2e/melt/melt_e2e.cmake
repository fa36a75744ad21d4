# Extracting, saving and converting in the whole program (bin/varchiver).
if(TARGET varchiver)
	foreach(scenario melt_extract melt_drop_plain save_formats convert_japanese save_self
			save_failures two_windows reader_faults)
		add_test(NAME e2e_${scenario}
			COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/melt_scenario.sh ${scenario}
				$<TARGET_FILE:varchiver> $<TARGET_FILE:va_drag_helper> ${VA_E2E_ARTIFACTS})
		set_tests_properties(e2e_${scenario} PROPERTIES LABELS e2e TIMEOUT 300
			ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
	endforeach()
endif()
