# The calibration table, its file, the History report and the firmware dialog's log, without widgets.
naru_add_gtest(pages_cal_core_test
  ${CMAKE_CURRENT_LIST_DIR}/CalibrationTableModelTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CalibrationFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HistoryTextTest.cpp
)
target_link_libraries(pages_cal_core_test PRIVATE naru_pages_core_cal)

# The Calibration Table and History pages offscreen, alone and in the window against the simulated sensor.
find_package(Qt6 REQUIRED COMPONENTS Widgets Charts Test)
naru_add_gtest(pages_cal_gui_test
  ${CMAKE_CURRENT_LIST_DIR}/CalibrationTablePageTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CalibrationWindowTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HistoryPageTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyboardBeforeApplication.cpp
)
target_link_libraries(pages_cal_gui_test PRIVATE naru_gui_test_support naru_sim Qt6::Charts Qt6::Test)

# The screenshots of docs/screenshots (needs a display: xvfb-run -a naru_page_screenshots docs/screenshots).
add_executable(naru_page_screenshots ${CMAKE_CURRENT_LIST_DIR}/Screenshots.cpp)
target_link_libraries(naru_page_screenshots PRIVATE naru_gui_test_support naru_firmware_gui naru_firmware_test_support naru_sim)
naru_warnings(naru_page_screenshots)
