# The calibration table, its file, the History report and the firmware dialog's log, without widgets.
naru_add_gtest(pages_cal_core_test
  ${CMAKE_CURRENT_LIST_DIR}/CalibrationTableModelTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CalibrationFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HistoryTextTest.cpp
)
target_link_libraries(pages_cal_core_test PRIVATE naru_pages_core_cal)
