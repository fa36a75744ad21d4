# Extraction, saving and the save panel through real windows and add-ons.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
va_add_test(window_melt_tests LABEL window
	SOURCES ${CMAKE_CURRENT_LIST_DIR}/AwaitedAnswerTest.cpp ${CMAKE_CURRENT_LIST_DIR}/SaveSupportTest.cpp ${CMAKE_CURRENT_LIST_DIR}/MeltTest.cpp
		${CMAKE_CURRENT_LIST_DIR}/FreezeTest.cpp ${CMAKE_CURRENT_LIST_DIR}/SavePanelTest.cpp
		${CMAKE_CURRENT_LIST_DIR}/ProgressTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PasswordTest.cpp
		${CMAKE_CURRENT_LIST_DIR}/DragOutTest.cpp
		${CMAKE_CURRENT_LIST_DIR}/EntryListTest.cpp
		${CMAKE_CURRENT_LIST_DIR}/EntriesEditTest.cpp
	LIBS varchwindow kits_private Qt6::Widgets Qt6::Test)
va_archiver_host(window_melt_tests)
target_include_directories(window_melt_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/framework
	${CMAKE_SOURCE_DIR}/kits/server ${CMAKE_SOURCE_DIR}/kits/interface)
set_property(TEST window_melt_tests APPEND PROPERTY ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")

# Saves killed with SIGKILL part way; the victim is a real window that saves.
add_executable(va_save_victim ${CMAKE_CURRENT_LIST_DIR}/SaveVictim.cpp)
target_link_libraries(va_save_victim PRIVATE varchwindow kits_private GTest::gtest Qt6::Widgets Qt6::Test)
va_archiver_host(va_save_victim)
target_include_directories(va_save_victim PRIVATE ${CMAKE_SOURCE_DIR}/tests/framework
	${CMAKE_SOURCE_DIR}/kits/server ${CMAKE_SOURCE_DIR}/kits/interface)
va_add_test(window_kill_tests LABEL window
	SOURCES ${CMAKE_CURRENT_LIST_DIR}/KillSaveTest.cpp
	LIBS varchwindow kits_private Qt6::Widgets Qt6::Test)
target_include_directories(window_kill_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/framework
	${CMAKE_SOURCE_DIR}/kits/server ${CMAKE_SOURCE_DIR}/kits/interface)
add_dependencies(window_kill_tests va_save_victim)
set_property(TEST window_kill_tests APPEND PROPERTY ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
add_dependencies(window_melt_tests norpa_addons)
add_dependencies(va_save_victim norpa_addons)

# "Test archive" through real windows and add-ons.
va_add_test(window_integrity_tests LABEL window
	SOURCES ${CMAKE_CURRENT_LIST_DIR}/IntegrityTest.cpp
	LIBS varchwindow kits_private Qt6::Widgets Qt6::Test)
va_archiver_host(window_integrity_tests)
target_include_directories(window_integrity_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/framework
	${CMAKE_SOURCE_DIR}/kits/server ${CMAKE_SOURCE_DIR}/kits/interface)
set_property(TEST window_integrity_tests APPEND PROPERTY ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
add_dependencies(window_integrity_tests norpa_addons)
