// Every scene of the game, as its author wrote them, in program-text order.
#include "game/scenes.h"

#include <string>
#include <string_view>

#include "game/publisher_texts.h"

namespace dim {

namespace {

// Step builders. Texts are written here in UTF-8 and kept as code page 437.
Step step(Op op, std::string_view utf8 = "", int number = 0) {
  Step s;
  s.op = op;
  // The step keeps the converted text, so the sources can stay in UTF-8 while the screen gets code
  // page 437 bytes.
  s.text = cp437_from_utf8(utf8);
  s.number = number;
  return s;
}
Step set_screen_mode(int mode) { return step(Op::SetScreenMode, "", mode); }
Step clear_screen() { return step(Op::ClearScreen); }
// Without an argument the step carries kNoArgument, which the runner turns into a colour statement
// with an empty argument list instead of passing the marker on as a colour.
Step set_color(int foreground = kNoArgument) { return step(Op::SetColor, "", foreground); }
Step print_line(std::string_view utf8 = "") { return step(Op::PrintLine, utf8); }
Step beep() { return step(Op::Beep); }
// The scenes use 0 where the text asks for the space bar, and 1 to 3 between lines of a story.
Step pause(int seconds) { return step(Op::Pause, "", seconds); }
Step play_music(std::string_view text) { return step(Op::PlayMusic, text); }
Step play_computed_music(MusicText which) {
  // The text stays empty: the runner builds it when the step runs, from the octave or the melody
  // variable.
  Step s = step(Op::PlayMusic);
  s.music = which;
  return s;
}
// `caption`: what the drawing shows, in words, for players who read the screen as text.
Step draw_path(std::string_view text, std::string_view caption) {
  Step s = step(Op::DrawPath, text);
  // Stored as given, without the code page 437 conversion that step() applies to the path text.
  s.caption = caption;
  return s;
}
Step jump(SceneId target) {
  // Only the scene's id is kept. Its position is looked up when the jump runs, so a scene may name
  // one that is added further down in build().
  Step s = step(Op::Jump);
  s.target = target;
  return s;
}
// Ends the run with code 0, for which the end sequence skips its "Hit any key" wait and goes on to
// close the display.
Step end_program() { return step(Op::EndProgram); }
// Takes up a position and does nothing there, though events are still polled before it as before
// any other step.
Step empty_step() { return step(Op::Empty); }
// Must run before a step that plays MusicText::MelodyReference, which reads the same variable.
Step assign_melody(std::string_view text) { return step(Op::AssignMelody, text); }
// The loop body begins with the step right after this one. build_program() remembers that position
// for the next advance step, so the two must stand in this order.
Step octave_loop_start() { return step(Op::OctaveLoopStart); }
Step octave_loop_advance() { return step(Op::OctaveLoopAdvance); }

Step ask_number(Choice into, std::string_view prompt = "", bool question_mark = true) {
  Step s = step(Op::AskNumber, prompt);
  s.question_mark = question_mark;
  // Some scenes share one Choice, and a new answer overwrites the old one. This works because each
  // scene asks before it tests.
  s.choice = into;
  return s;
}
// A test of the answer against 1, 2 or 3; the branch runs when it is equal.
Step when(Choice answer, int value, std::vector<Step> branch) {
  // The value to compare with travels in the step's number and the variable to read in its choice.
  // A branch that ends without a jump or an end runs on into the step after the test, so the tests
  // below it are still tried with the same answer.
  Step s = step(Op::Test, "", value);
  s.choice = answer;
  s.branch = std::move(branch);
  return s;
}

// The parts are only views. Temporaries such as std::string(20, ' ') live until the full
// expression ends, which is long enough for the copy made here.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (auto p : parts) s += p;
  return s;
}

// Built during static initialisation and read by build(), so program_scenes() must not be called
// first from another file's static initialiser.
const std::string kCreditLine =
    joined({publisher::author_credit_first, " ", publisher::author_credit_second});

// The order of the scenes is part of the game: they are laid out one behind the other, and a scene
// that does not end in a jump or an end runs on into the next. The labels need not ascend, since
// error_report() picks the label by position. A failure at position 60, in Entrance, finds labels
// 4, 3, 2 and 1 at 8, 27, 38 and 53 and reports 1, the nearest one before it.
std::vector<Scene> build() {
  using enum SceneId;
  std::vector<Scene> s;

  // clang-format off
  s.push_back({Title, "Title", 0, {
      set_screen_mode(8),
      clear_screen(),
      print_line("                   Dimmelborg  V.1.1"),
      play_music("ABC"),
      clear_screen(),
      print_line(joined({std::string(20, ' '), publisher::author_credit_first})),
      print_line(joined({std::string(32, ' '), publisher::author_credit_second})),
      play_music("ABC"),
  }});

  // The title's eight steps take positions 0 to 7, so this scene starts at 8, with the question at
  // 20 and the tests at 21, 23 and 25. Answer 2 fails at 21, holds at 23 and takes the jump at 24.
  // An answer such as 0 or 4 fails all three and arrives at 27, the farewell, just as answer 3
  // does.
  s.push_back({Menu, "Menu", 4, {
      clear_screen(),
      set_color(1),
      print_line("    Välkommen till Dimmelborg V .1.1"),
      print_line(),
      print_line(),
      print_line("1.STARTA SPELET"),
      print_line(),
      print_line("2.INFO OM SPELET"),
      print_line(),
      print_line("3.AVSLUTA SPELET"),
      print_line(),
      print_line(joined({std::string(8, ' '), kCreditLine})),
      ask_number(Choice::Menu),
      when(Choice::Menu, 1, {jump(Entrance)}),
      when(Choice::Menu, 2, {jump(Info)}),
      when(Choice::Menu, 3, {jump(Farewell)}),
  }});

  // Reached by answer 3 in the menu or by falling out of it. The screen is cleared after the
  // pause, so the line printed last is what the display still shows when the end sequence closes
  // it.
  s.push_back({Farewell, "Farewell", 3, {
      print_line("HEJ DÅ, TACK FÖR VISAT INTRESSE!!"),
      print_line(),
      print_line(joined({"besök gärna ", publisher::site_address,
                         " (HELA DOWNLOAD ARKIVET FULLT AV SKABBIGA SPEL!)"})),
      print_line(),
      print_line(),
      print_line(joined({"eller maila mig på ", publisher::contact_address})),
      print_line("tryck på space"),
      pause(0),
      clear_screen(),
      print_line("(fuck you)"),
      end_program(),
  }});

  // The closing jump is needed: without it the info screen would run on into Entrance and start
  // the game. The two adjacent literals form a single printed line, longer than the 80 columns,
  // with no line break of its own in the text.
  s.push_back({Info, "Info", 2, {
      clear_screen(),
      print_line(" Info om spelet:"),
      print_line(),
      print_line("spelet går ut på att hitta nyckeln i det stora fula hus som spelet utspelar sig i!"),
      print_line(),
      print_line("Även om det verkar vara väldigt svårt och relativt omöjligt att klara ut detta spel "
                 "så lovar jag er att det är lättare än ni tror..."),
      print_line(),
      print_line("Tänk logiskt så grejar du det!"),
      print_line(),
      print_line(joined({std::string(12, ' '), "http://", publisher::site_address,
                         "  (feta gratis spel till lågpris)"})),
      print_line(),
      print_line("tryck space för att komma till menyn"),
      pause(0),
      clear_screen(),
      jump(Menu),
  }});

  // The fall-through depends on UpperFloor being added directly after this scene. A scene put
  // between them would catch the unmatched answers instead.
  s.push_back({Entrance, "Entrance", 1, {
      clear_screen(),
      print_line(" du befinner dig i den stora mögliga entrén som huset har"),
      print_line(),
      print_line("vart vill du gå?"),
      print_line("1. upp för trappan"),
      print_line("2. rakt fram till stora matsalen"),
      print_line("3. ner i källaren"),
      ask_number(Choice::Entrance),
      when(Choice::Entrance, 1, {jump(UpperFloor)}),
      when(Choice::Entrance, 2, {jump(DiningHall)}),
      when(Choice::Entrance, 3, {jump(Cellar)}),
      // any other answer falls through to the upper floor
  }});

  // An answer other than 1 or 2 ends the game. Without the closing end_program() it would run on
  // into DiningHall.
  s.push_back({UpperFloor, "UpperFloor", 10, {
      clear_screen(),
      print_line("Du befinner dig nu på övervåningen och det finns två vägar att ta"),
      print_line("1. ner för trappan till entrén "),
      print_line("2. rakt fram i korridoren"),
      ask_number(Choice::UpperFloorAndKeyFridge),
      when(Choice::UpperFloorAndKeyFridge, 1, {jump(Entrance)}),
      when(Choice::UpperFloorAndKeyFridge, 2, {jump(CorridorEnd)}),
      end_program(),
  }});

  // Its answer variable is also used by FloorHole, where 1 leads to the attic instead of the
  // entrance.
  s.push_back({DiningHall, "DiningHall", 20, {
      clear_screen(),
      print_line(" du befinner dig nu i matsalen"),
      print_line("det finns två vägar att ta"),
      print_line("1. tillbaka till entrén "),
      print_line("2. in i köket"),
      ask_number(Choice::DiningHallAndFloorHole),
      when(Choice::DiningHallAndFloorHole, 1, {jump(Entrance)}),
      when(Choice::DiningHallAndFloorHole, 2, {jump(Kitchen)}),
      end_program(),
  }});

  // Answer 1 has no way back, since Darkness always ends the game.
  s.push_back({Cellar, "Cellar", 30, {
      clear_screen(),
      print_line("du befinner dig i källaren"),
      print_line("det är väldigt mörkt och kallt här nere "),
      print_line("1. fortsätta in i mörkret"),
      print_line("2. gå upp för trappan till entrén"),
      ask_number(Choice::Cellar),
      when(Choice::Cellar, 1, {jump(Darkness)}),
      when(Choice::Cellar, 2, {jump(Entrance)}),
      end_program(),
  }});

  // The way from the upper floor to the attic. Answer 1 goes back one scene, to the stairs, and
  // not to the entrance.
  s.push_back({CorridorEnd, "CorridorEnd", 40, {
      clear_screen(),
      print_line(" du befinner dig i slutet av korridoren"),
      print_line("det finns två vägar att gå"),
      print_line("1. tillbaka till trappan"),
      print_line("2. upp för vinds trappan"),
      ask_number(Choice::CorridorEnd),
      when(Choice::CorridorEnd, 1, {jump(UpperFloor)}),
      when(Choice::CorridorEnd, 2, {jump(Attic)}),
      end_program(),
  }});

  // The fridge opened from here is the one without the key. The key is reached through answer 3:
  // DustyRoom, the hole to AtticByHole, then down again into SecondKitchen. Answer 1 leads to the
  // entrance directly, past the dining hall.
  s.push_back({Kitchen, "Kitchen", 50, {
      clear_screen(),
      print_line("du befinner dig i det blankpolerade köket"),
      print_line("det finns tre saker att göra"),
      print_line("1. gå tillbaka tillbaka till entrén"),
      print_line("2. Öppna kylen"),
      print_line("3. gå vidare till dörren rakt fram"),
      ask_number(Choice::KitchenAndSecondKitchen),
      when(Choice::KitchenAndSecondKitchen, 1, {jump(Entrance)}),
      when(Choice::KitchenAndSecondKitchen, 2, {jump(Fridge)}),
      when(Choice::KitchenAndSecondKitchen, 3, {jump(DustyRoom)}),
      end_program(),
  }});

  // The one question with a prompt of its own, asked without a question mark. The jump that closes
  // the cheese branch is needed: with answer 1 the milk test would fail and the player would land
  // in Darkness. The milk branch has to end the program for the same reason.
  s.push_back({Fridge, "Fridge", 9, {
      clear_screen(),
      print_line("i kylen finns följande"),
      print_line("1. en ost"),
      print_line("2. gammal mjölk"),
      ask_number(Choice::Fridge, "vad vill du ta ", false),
      when(Choice::Fridge, 1, {  // the cheese: nothing is recorded
          print_line("du har nu en ost"),
          print_line("tryck space för att återvända till köket"),
          pause(0),
          jump(Kitchen),
      }),
      when(Choice::Fridge, 2, {  // MilkDeath
          print_line("ahh...slurp..."),
          pause(1),
          print_line("AAArrGGGhhHH....mjölken smakar helvete"),
          print_line(),
          print_line(),
          pause(0),
          clear_screen(),
          print_line("du känner magen slitas ut och du dör en brutal död"),
          print_line(),
          print_line("GAME OVER"),
          end_program(),
      }),
      // any other answer falls through, past the milk, into the dark
  }});

  // Entered by a jump from the cellar and by falling out of Fridge. No question is asked, and the
  // pause after the beep is held on an empty screen. The death is an ordinary end with code 0, not
  // an error.
  s.push_back({Darkness, "Darkness", 60, {
      clear_screen(),
      print_line("du försöker att lokalisera vart du är , men det går inte..."),
      pause(2),
      print_line("..en kall hand drar in dig i ett hörn..."),
      pause(3),
      beep(),
      clear_screen(),
      pause(0),
      clear_screen(),
      print_line("GAME OVER"),
      end_program(),
  }});

  // The cheese branch has no end of its own. After its empty step it reaches the position behind
  // the test, the same end_program() that stops the game on an unmatched answer, so a step added
  // between the two would also run after the death.
  s.push_back({Attic, "Attic", 70, {
      clear_screen(),
      print_line("Du går upp för trappan och kommer upp till vinden...det luktar ruttna ägg"),
      print_line("det finns tre saker att göra"),
      print_line("1. gå ner för vindstrappan till korridoren"),
      print_line("2. gå rakt fram på den stora vinden"),
      print_line("3. Ta en tugga av en ost"),
      ask_number(Choice::Attic),
      when(Choice::Attic, 1, {jump(CorridorEnd)}),
      when(Choice::Attic, 2, {jump(FloorHole)}),
      when(Choice::Attic, 3, {  // CheeseDeath
          clear_screen(),
          print_line("mmm...lite god ost kultur..."),
          pause(1),
          print_line("...argghhh..."),
          print_line("du dör den fruktade ost döden!"),
          print_line("     GAME OVER"),
          pause(0),
          empty_step(),
      }),
      end_program(),  // also the end of the cheese
  }});

  // Answer 2 is the only way to AtticByHole and so to the key. From the entrance the shortest
  // winning answers are 2, 2, 3, 2, 1, 3, 2: dining hall, kitchen, this room, up the hole, second
  // kitchen, fridge, key.
  s.push_back({DustyRoom, "DustyRoom", 80, {
      clear_screen(),
      print_line("du öppnar sakta dörren, den går upp med ett knak..."),
      print_line("rummet som du nu står i är dammigt och det hänger spindel väv lite här och där"),
      print_line("du ser ett hemligt hål i taket som förmodligen leder upp till vinden"),
      print_line("vad vill du göra"),
      print_line("1. gå tillbaka till köket"),
      print_line("2. klättra upp i hålet"),
      ask_number(Choice::DustyRoom),
      when(Choice::DustyRoom, 1, {jump(Kitchen)}),
      when(Choice::DustyRoom, 2, {jump(AtticByHole)}),
      end_program(),
  }});

  // Climbing down from here leads to Kitchen, not to SecondKitchen, so this way round the player
  // still has to pass the dusty room to get the key.
  s.push_back({FloorHole, "FloorHole", 90, {
      clear_screen(),
      print_line("du går rakt fram och hittar ett hemligt hål i golvet som förmodligen leder ner till köket"),
      print_line("1. ta några steg tillbaka på vinden"),
      print_line("2. klättra ner"),
      ask_number(Choice::DiningHallAndFloorHole),
      when(Choice::DiningHallAndFloorHole, 1, {jump(Attic)}),
      when(Choice::DiningHallAndFloorHole, 2, {jump(Kitchen)}),
      end_program(),
  }});

  // The only scene that jumps to SecondKitchen. Answer 2 goes to FloorHole, from which the way
  // leads back to the attic or the first kitchen.
  s.push_back({AtticByHole, "AtticByHole", 100, {
      clear_screen(),
      print_line("du kommer upp på vinden och kommer på att du kanske glömt något i köket...men men vem vet..."),
      print_line(),
      print_line("1. klättra ner till köket"),
      print_line("2. fortsätta upp på vinden"),
      ask_number(Choice::AtticByHole),
      when(Choice::AtticByHole, 1, {jump(SecondKitchen)}),
      when(Choice::AtticByHole, 2, {jump(FloorHole)}),
      end_program(),
  }});

  // Shares its answer variable with Kitchen, but the numbers mean other things here: 1 is the
  // dusty room, 2 the dining hall and 3 the fridge. Answer 3 and an unmatched answer end up at the
  // same place, because KeyFridge is the next scene.
  s.push_back({SecondKitchen, "SecondKitchen", 110, {
      clear_screen(),
      print_line("du befinner dig i köket"),
      print_line("det finns tre saker att göra"),
      print_line("1. gå till dörren med den hemliga gången"),
      print_line("2. gå ut till matsalen"),
      print_line("3. öppna kylskåpet"),
      ask_number(Choice::KitchenAndSecondKitchen),
      when(Choice::KitchenAndSecondKitchen, 1, {jump(DustyRoom)}),
      when(Choice::KitchenAndSecondKitchen, 2, {jump(DiningHall)}),
      when(Choice::KitchenAndSecondKitchen, 3, {jump(KeyFridge)}),
      // any other answer falls through to the fridge with the key
  }});

  // After the sour milk the answer is still 1, so the test for 2 fails and the run reaches the
  // last end_program(). That step must stay last, as no position follows it. In the victory the
  // melody is assigned before the loop that plays it by reference. The loop sends "O 0" and the
  // melody, then "O 1" and the melody, up to "O 6", and the final pause comes after it.
  s.push_back({KeyFridge, "KeyFridge", 120, {
      clear_screen(),
      print_line("du öppnar kylen "),
      print_line(" i den finns följande"),
      print_line("1. En gammal mjölk"),
      print_line("2. EN NYCKEL!!!"),
      ask_number(Choice::UpperFloorAndKeyFridge),
      when(Choice::UpperFloorAndKeyFridge, 1, {  // SourMilkDeath: goes on with the next test
          clear_screen(),
          print_line("du dör en jobbig död när den gammla mjölken fräter i din mage"),
          beep(),
          print_line("aAAAaaAArrGGGghh...."),
          pause(2),
          print_line("Game over"),
          print_line(joined({std::string(10, ' '), "besök gärna http://", publisher::site_address,
                             " (feta spel, GRATIS)"})),
          pause(0),
          clear_screen(),
          empty_step(),
      }),
      when(Choice::UpperFloorAndKeyFridge, 2, {  // Victory
          print_line(" tryck space"),
          pause(0),
          clear_screen(),
          set_color(),
          draw_path(key_picture(), "en nyckel"),
          pause(2),
          clear_screen(),
          set_color(4),
          print_line("GRATTIS DU HAR HITTAT NYCKELN SOM FÖR DIG UT UR DET HÄR JÄKLA HUSET!!!!  "),
          print_line("DU ÄR EN SÅ BRA SPELARE ATT DU FÅR ADRESSEN TILL DEN ALMÄNT OKÄNDA SIDAN"),
          print_line("jag lovar dig att du fan är värld en belöning , hade jag haft pengar så skulle"),
          print_line(),
          print_line("du fan få en dator med 800 gigs hårddisk av mig..."),
          print_line("men nu har jag inte pengar så att det räcker , så du får bara den här sketna"),
          print_line("internet adressen!"),
          print_line(),
          print_line(joined({"http://", publisher::site_address})),
          print_line("                        där finns alla spel som jag har gjort!   "),
          assign_melody("CDEFGAB"),
          play_music("L16"),
          octave_loop_start(),
          play_computed_music(MusicText::OctaveString),
          play_computed_music(MusicText::MelodyReference),
          octave_loop_advance(),
          pause(0),
          empty_step(),
          end_program(),
      }),
      end_program(),
  }});

  // clang-format on
  return s;
}

}  // namespace

// The two literals join into one text without a separator. The split lies between a number and the
// next letter, "u10" and "r89", and a new split must not fall inside a number unless both halves
// still join up.
std::string_view key_picture() {
  return "r50f20r20e20u20h20l20g20l50l150d10l10u10l5d6l4u6l5d30r15u10r5d10r5u5r20d5r5u20r5d20r30u10"
         "r89u20d10r70u10d20r10u20l10";
}

const std::vector<Scene>& program_scenes() {
  // Built once, on the first call, and kept for the rest of the run. The laid-out program holds
  // pointers to these steps, so the vector must not be changed or rebuilt after that.
  static const std::vector<Scene> scenes = build();
  return scenes;
}

}  // namespace dim
