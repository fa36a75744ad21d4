# Extracting, saving and converting in the whole program (bin/varchiver).
if(TARGET varchiver)
	foreach(scenario melt_extract melt_drop_plain convert_japanese save_self
			save_failures two_windows reader_faults melt_overwrite melt_password
			delete_save drop_folder)
		add_test(NAME e2e_${scenario}
			COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/melt_scenario.sh ${scenario}
				$<TARGET_FILE:varchiver> $<TARGET_FILE:va_drag_helper> ${VA_E2E_ARTIFACTS})
		set_tests_properties(e2e_${scenario} PROPERTIES LABELS e2e TIMEOUT 300
			ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
	endforeach()
	# Saving in each format of the panel's menu, a test each: the add-on image that writes it,
	# the suffix, then what file(1) calls the result (seven kinds, none twice). The encrypting
	# formats (their save asks a password in a dialog) have no test here.
	foreach(row "NorpaTar:tar=POSIX tar" "NorpaSevenZip:7z=7-zip archive"
			"NorpaTarZst:tar_zst=Zstandard compressed" "NorpaTarGz:tar_gz=gzip compressed"
			"NorpaTarBz2:tar_bz2=bzip2 compressed" "NorpaZip:zip=Zip archive"
			"NorpaTarXz:tar_xz=XZ compressed")
		string(REGEX REPLACE ":.*" "" image "${row}")
		string(REGEX REPLACE "^[^:]*:([^=]*)=.*" "\\1" name "${row}")
		string(REGEX REPLACE ".*=" "" kind "${row}")
		string(REPLACE "_" "." suffix "${name}")
		add_test(NAME e2e_save_formats_${name}
			COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/melt_scenario.sh save_format
				$<TARGET_FILE:varchiver> $<TARGET_FILE:va_drag_helper> ${VA_E2E_ARTIFACTS})
		set_tests_properties(e2e_save_formats_${name} PROPERTIES LABELS e2e TIMEOUT 300
			ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;SAVE_IMAGE=${image};SAVE_KIND=${kind};SAVE_SUFFIX=${suffix}")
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
