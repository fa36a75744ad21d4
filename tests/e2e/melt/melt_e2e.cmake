# Extracting, saving and converting in the whole program (bin/varchiver).
if(TARGET varchiver)
	foreach(scenario melt_extract melt_drop_plain convert_japanese save_self
			save_failures two_windows reader_faults melt_overwrite melt_password)
		add_test(NAME e2e_${scenario}
			COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/melt_scenario.sh ${scenario}
				$<TARGET_FILE:varchiver> $<TARGET_FILE:va_drag_helper> ${VA_E2E_ARTIFACTS})
		set_tests_properties(e2e_${scenario} PROPERTIES LABELS e2e TIMEOUT 300
			ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
	endforeach()
	# Saving in each format of the panel's menu, in its order, a test each: the name,
	# then what file(1) calls the result (seven kinds, none twice). The AES zip and the AES 7z
	# (their saves ask a password in a dialog) keep their places in the menu but have no test here.
	set(index 0)
	foreach(pair "tar=POSIX tar" "7z=7-zip archive" "zip_aes=" "7z_aes=" "tar_zst=Zstandard compressed"
			"tar_gz=gzip compressed" "tar_bz2=bzip2 compressed" "zip=Zip archive"
			"tar_xz=XZ compressed")
		string(REGEX REPLACE "=.*" "" name "${pair}")
		string(REGEX REPLACE ".*=" "" kind "${pair}")
		string(REPLACE "_" "." suffix "${name}")
		if(name STREQUAL "zip_aes" OR name STREQUAL "7z_aes")
			math(EXPR index "${index} + 1")
			continue()
		endif()
		add_test(NAME e2e_save_formats_${name}
			COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/melt_scenario.sh save_format
				$<TARGET_FILE:varchiver> $<TARGET_FILE:va_drag_helper> ${VA_E2E_ARTIFACTS})
		set_tests_properties(e2e_save_formats_${name} PROPERTIES LABELS e2e TIMEOUT 300
			ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;SAVE_FORMAT=${index};SAVE_KIND=${kind};SAVE_SUFFIX=${suffix}")
		math(EXPR index "${index} + 1")
	endforeach()
endif()

# Progress, cancel, closing and quitting during long work.
if(TARGET varchiver)
	foreach(scenario progress_extract cancel_random close_during_work quit_during_work
			save_convert)
		add_test(NAME e2e_${scenario}
			COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/progress/progress_scenario.sh ${scenario}
				$<TARGET_FILE:varchiver> $<TARGET_FILE:va_drag_helper> ${VA_E2E_ARTIFACTS})
		set_tests_properties(e2e_${scenario} PROPERTIES LABELS e2e TIMEOUT 300
			ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
	endforeach()
endif()
