# Extraction, saving and the save panel through real windows and add-ons.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
va_add_test(window_melt_tests LABEL window
	SOURCES ${CMAKE_CURRENT_LIST_DIR}/SaveSupportTest.cpp ${CMAKE_CURRENT_LIST_DIR}/MeltTest.cpp
		${CMAKE_CURRENT_LIST_DIR}/FreezeTest.cpp
	LIBS varchwindow Qt6::Widgets Qt6::Test)
va_archiver_host(window_melt_tests)
target_include_directories(window_melt_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/framework
	${CMAKE_SOURCE_DIR}/kits/server ${CMAKE_SOURCE_DIR}/kits/interface)
set_property(TEST window_melt_tests APPEND PROPERTY ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
