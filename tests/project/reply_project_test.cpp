// Reply rules and ready messages through the frame: the example project
// opens with them, 保存工程 keeps its file byte for byte, and what a page
// changes survives closing the program and opening the project again.
#include <QFile>

#include "project/app_fixture.h"
#include "reply/replyrules.h"

namespace {

class ReplyProjectTest : public AppFixture {
 protected:
  CZarnView* OpenFirst() {
    frame()->OnOpenPage(static_cast<WPARAM>(ListIds().at(0)), 0);
    CChildFrame* f = OpenFrameNamed(ListTexts().at(0));
    return f ? f->GetActiveView() : nullptr;
  }
};

TEST_F(ReplyProjectTest, RulesAndMessagesSurviveSavingAndReopeningTheProject) {
  QFile example(QStringLiteral(ZARN_SOURCE_DIR "/docs/examples/modbus-slave.dpf"));
  ASSERT_TRUE(example.open(QIODevice::ReadOnly));
  const std::string bytes = example.readAll().toStdString();
  WriteProject("modbus-slave.dpf", bytes);
  const std::string path = ProjFile("modbus-slave.dpf");
  StartFrame(QString::fromStdString(path));
  ASSERT_EQ(ListTexts(), QStringList{QStringLiteral("Modbus从站")});

  CZarnView* v = OpenFirst();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->ReplyRules().size(), 1u);
  EXPECT_EQ(v->ReplyRules()[0].kind, reply::MatchKind::Regex);
  EXPECT_EQ(v->ReplyRules()[0].reply, "01 03 04 00 0A 00 0B");
  ASSERT_EQ(v->Messages().size(), 1u);
  EXPECT_EQ(v->Messages()[0].name, "异常应答 02");
  EXPECT_FALSE(v->HasEndpoint()) << "the example opens without listening";
  frame()->OnSaveProject();
  EXPECT_EQ(ReadFileBytes(path), bytes) << "saved unchanged";

  // The page changes its lists; the program ends and starts again.
  std::vector<reply::Rule> rules = v->ReplyRules();
  rules[0].enabled = false;
  reply::Rule echo;
  echo.kind = reply::MatchKind::Contains;
  echo.replyKind = reply::ReplyKind::Echo;
  rules.push_back(echo);
  v->SetReplyRules(rules);
  std::vector<reply::Message> messages = v->Messages();
  messages.push_back({"心跳", false, "PING {{COUNTER}}\r\n", false, 1000});
  v->SetMessages(messages);
  frame()->OnSaveProject();
  EndFrame();

  StartFrame(QString::fromStdString(path));
  v = OpenFirst();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->ReplyRules(), rules);
  EXPECT_EQ(v->Messages(), messages);
  EXPECT_TRUE(m_boxes.empty());
}

}  // namespace
