#include "platform/SharedLibrary.h"
#include "platform/ZipLibrary.h"

#include <gtest/gtest.h>

using namespace quill;

TEST(SharedLibrary, saysWhyALibraryOrAFunctionIsMissing)
{
    SharedLibrary absent("libquillmark-absent.so.9");
    void (*function)() = nullptr;
    absent.find(function, "anything");
    EXPECT_EQ(function, nullptr);
    EXPECT_EQ(absent.error().rfind("Cannot load libquillmark-absent.so.9: ", 0), 0u) << absent.error();

    SharedLibrary zip("libzip.so.4");
    decltype(&::zip_discard) discard = nullptr;
    zip.find(discard, "zip_discard");
    EXPECT_NE(discard, nullptr);
    EXPECT_EQ(zip.error(), "");
    zip.find(function, "zip_no_such_function");
    zip.find(discard, "zip_discard"); // the first missing one is the one told
    EXPECT_EQ(zip.error(), "libzip.so.4 lacks zip_no_such_function");

    std::string error;
    const ZipLibrary* library = zipLibrary(error);
    ASSERT_NE(library, nullptr) << error;
    EXPECT_NE(library->zip_fdopen, nullptr);
    EXPECT_EQ(&loadedZipLibrary(), library);
}
