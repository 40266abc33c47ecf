# Build settings of the support side: addresses, feedback form, donation handle, version
# texts. Each is a cache variable (-DQUILRA_SUPPORT_ADDRESS=... at configure time) written
# into the generated header "build_settings.h". The ".example" addresses are placeholders.

set(QUILRA_SUPPORT_ADDRESS "support@quilra.example" CACHE STRING "Support e-mail address")
set(QUILRA_FEEDBACK_FORM_ID "" CACHE STRING "Feedback form id; empty sends feedback by mail")
set(QUILRA_FORM_SERVICE_BASE "https://forms.quilra.example" CACHE STRING
    "Base address of the feedback form service; the endpoint is <base>/f/<form id>")
set(QUILRA_DONATION_HANDLE "quilrazq" CACHE STRING "Donation page handle; empty hides the donation link")
set(QUILRA_DONATION_SITE_BASE "https://www.buymeacoffee.com/" CACHE STRING
    "Donation site address; the page is this base followed by the handle")
set(QUILRA_WEBSITE_URL "https://www.quilra.example" CACHE STRING "The maker's web site")
set(QUILRA_PRIVACY_POLICY_URL "https://www.quilra.example/apps/studio/privacy" CACHE STRING "Privacy policy page")
set(QUILRA_SOCIAL_PROFILE_URL "https://www.instagram.com/quilra_zq/" CACHE STRING "Social profile page")
set(QUILRA_APP_NAME "Quilra ZQ Studio" CACHE STRING "Application name in diagnostics and feedback")
set(QUILRA_VERSION_LABEL "1.0.0-beta.2 (Beta)" CACHE STRING "Version label in diagnostics")
set(QUILRA_BUILD_NUMBER "7" CACHE STRING "Build number in diagnostics")
set(QUILRA_PLATFORM_NAME "linux" CACHE STRING "Platform name in diagnostics")

function(quilra_add_build_settings target)
  foreach(setting SUPPORT_ADDRESS FEEDBACK_FORM_ID FORM_SERVICE_BASE DONATION_HANDLE DONATION_SITE_BASE
                  WEBSITE_URL PRIVACY_POLICY_URL SOCIAL_PROFILE_URL APP_NAME VERSION_LABEL BUILD_NUMBER PLATFORM_NAME)
    if(QUILRA_${setting} MATCHES "\\)quilra\"|\n")
      message(FATAL_ERROR "QUILRA_${setting} cannot hold ')quilra\"' or a line break")
    endif()
  endforeach()
  set(dir "${CMAKE_BINARY_DIR}/generated")
  configure_file("${CMAKE_SOURCE_DIR}/cmake/build_settings.h.in" "${dir}/build_settings.h" @ONLY)
  target_include_directories(${target} PUBLIC "${dir}")
endfunction()
