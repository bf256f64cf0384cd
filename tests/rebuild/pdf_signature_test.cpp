#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/pdf_maker.h"
#include "helpers/scratch_dir.h"
#include "rebuild/pdf_check.h"

namespace quenrift {
namespace {

// A PDF signed by poppler's pdfsig with a throwaway certificate in a new NSS
// database: a real CMS signature over real byte ranges.
class SignedPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    tools.WriteFile("plain.pdf", MakeRealPdf(tools.path(), 5, 2, 6000));
    tools.RunOrFail("mkdir nss && certutil -N -d sql:nss --empty-password");
    tools.RunOrFail("openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -subj /CN=Throwaway "
                    "-days 2");
    tools.RunOrFail("openssl pkcs12 -export -inkey key.pem -in cert.pem -name Throwaway -out cert.p12 -passout pass:");
    tools.RunOrFail("pk12util -i cert.p12 -d sql:nss -W ''");
    tools.RunOrFail("pdfsig -add-signature -nssdir sql:nss -nick Throwaway plain.pdf signed.pdf");
    signed_ = tools.ReadFile("signed.pdf");
  }

  ScratchDir tools;
  std::vector<uint8_t> signed_;
};

TEST_F(SignedPdf, WholeItsDigestMatches) {
  const PdfVerdict verdict = CheckPdf(signed_);
  EXPECT_TRUE(verdict.intact);
  EXPECT_EQ(verdict.signature, PdfSignatureState::DigestMatches);
}

// A byte the signature covers changed where the rest of the check cannot see
// it (a letter of the producer's name, a digit of the creation date): the
// digest differs and the file is not intact.
TEST_F(SignedPdf, OneChangedSignedByteIsNotIntact) {
  const std::string text(signed_.begin(), signed_.end());
  for (const size_t changed : {text.find("Ghostscript"), text.find("D:", text.find("/CreationDate"))}) {
    ASSERT_NE(changed, std::string::npos);
    std::vector<uint8_t> pdf = signed_;
    pdf[changed + 3] ^= 0x01;
    const PdfVerdict verdict = CheckPdf(pdf);
    EXPECT_FALSE(verdict.intact);
    EXPECT_EQ(verdict.damage.kind, PdfDamageKind::SignatureDigest);
    EXPECT_EQ(verdict.signature, PdfSignatureState::DigestDiffers);
  }
}

}  // namespace
}  // namespace quenrift
