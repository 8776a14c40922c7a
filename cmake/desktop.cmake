# The program as a desktop citizen: its command-line tests run the real executable.
if(TARGET test_app)
  add_dependencies(test_app tarvex-monitor)
endif()
