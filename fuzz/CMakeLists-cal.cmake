# The calibration table file and model, and the History report. The fuzz build has no GUI, so the
# few sources are compiled here directly.
naru_add_fuzzer(naru-fuzz-calib-table calib_table_fuzz.cpp
  ${PROJECT_SOURCE_DIR}/pages/core/CalibrationFile.cpp
  ${PROJECT_SOURCE_DIR}/pages/core/CalibrationTableModel.cpp)
target_include_directories(naru-fuzz-calib-table PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(naru-fuzz-calib-table PRIVATE naru_link)
naru_add_fuzzer(naru-fuzz-history-text history_text_fuzz.cpp
  ${PROJECT_SOURCE_DIR}/pages/core/HistoryText.cpp
  ${PROJECT_SOURCE_DIR}/app/core/CodePage.cpp)
target_include_directories(naru-fuzz-history-text PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(naru-fuzz-history-text PRIVATE naru_link)
