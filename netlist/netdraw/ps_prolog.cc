// The prolog: sizes derived from the pitch and the procedures every later line calls.
#include <string>
#include <vector>

#include "netlist/netdraw/model.h"
#include "netlist/netdraw/ps_writer.h"

namespace velquor::netdraw {
namespace {

// Writes PostScript definitions as text: sizes scaled from the drawing pitch, small drawing
// procedures, and procedures that draw a whole part with them. A Proc table entry goes through
// write_proc, which gives the procedure its own dictionary and pops the operands into it;
// write_stack_proc makes procedures that read the operand stack directly. term_init and part_init
// fill sizes_ and write the sizes that the procedures look up by name, while page_def and part_def
// write the procedures. PostScript resolves those names when a procedure runs, so the definitions
// may change order among themselves but must precede the first drawing call.
enum class Style { kPlain, kGate, kGateNoGap, kSftstr };

// One PostScript procedure with named operands. The size must cover mtrx, the operands, savematrix
// and the defs, because a Level 1 interpreter stops with dictfull on overflow: psandpart needs 1 +
// 6 + 1 + 5 = 13. Raise it when adding a def to an entry that is already full.
struct Proc {
  const char* name;
  int size;
  std::vector<const char*> operands;  // in push order
  // Written after the operands are bound and before the body. A def in braces is evaluated at each
  // use, so it may refer to names defined later in the list.
  std::vector<const char*> defs;
  std::vector<const char*> body;
  // Changes the indent and the text around the closing brace, not what the procedure draws.
  Style style = Style::kPlain;
};

// These lists are copied into the Proc tables during static initialization, which follows
// definition order within a file. They must stay above the tables, or the copies would be taken
// from vectors not yet built.
const std::vector<const char*> kPartOps = {"mx", "my", "h", "w", "cname", "iname"};
const std::vector<const char*> kGateOps = {"dx", "dy", "tm"};
// The first six are numbers and str is the label. The value a is passed on to psline as its size,
// and w is the length of the outline without its tip.
const std::vector<const char*> kTermOps = {"x", "y", "a", "w", "sx", "sy", "str"};

// The dictionary is created once, outside the procedure, and reused by each call. Nested calls
// work because every procedure has its own: psnand keeps its dx while psand runs. A procedure that
// called itself would overwrite its own operands.
void write_proc(PsWriter& w, const Proc& p) {
  const std::string n = p.name;
  w.printf("/%sdict %d dict def\n", p.name, p.size);
  // Gives currentmatrix an array to fill, so that a call allocates no new one.
  w.printf("%sdict /mtrx matrix put\n", p.name);
  w.printf("/%s {\n", p.name);
  w.printf("\t%sdict begin\n", p.name);
  const bool gate = p.style == Style::kGate || p.style == Style::kGateNoGap;
  const char* head = gate ? "\t" : "\t\t";
  // The last operand pushed is on top of the stack, so the names are bound backwards. For "dx dy 1
  // psand" the first line written binds tm to 1, then dy, then dx.
  for (auto it = p.operands.rbegin(); it != p.operands.rend(); ++it)
    w.printf("%s/%s exch def\n", head, *it);
  w.printf("%s/savematrix mtrx currentmatrix def\n", head);
  for (const char* d : p.defs) w.printf("%s%s\n", head, d);
  for (const char* b : p.body) w.printf("\t\t%s\n", b);
  // Balances the begin above. Without it the dictionary would stay on the dictionary stack and
  // hide the caller's names of the same spelling.
  w.raw(p.style == Style::kSftstr ? "\tend " : "\tend");
  if (gate) {
    w.raw("}def ");
    if (p.style == Style::kGate) w.raw("");
  } else {
    w.raw("} def");
    w.raw("");
  }
}

// Writes a procedure without dictionary or names. Its operators eat the operands straight from the
// stack, so the caller must push the groups in the reverse of the order in which the lines use
// them.
void write_stack_proc(PsWriter& w, const char* name, std::vector<const char*> lines) {
  w.printf("/%s {\n", name);
  for (const char* l : lines) w.printf("\t%s\n", l);
  w.raw("} def");
  w.raw("");
}

// The drawing primitives that the later tables call. psline sets the line width to 0.2 times its
// size and leaves it changed, so size 4 gives 0.8 and the code after it must set its own width.
// psbox, psarc and psdot draw with the width in force. pssftstr moves left by half the string
// width before show, so a label 30 wide starts 15 left of x.
const Proc kBasic[] = {
    {"psbox", 8, {"rx", "ty", "lx", "uy"}, {},
     {"newpath", "lx uy moveto rx uy lineto rx ty lineto", "lx ty lineto lx uy lineto",
      "stroke closepath"}},
    {"psline", 8, {"sx", "sy", "ex", "ey", "size"}, {},
     {"newpath", "sx sy moveto ex ey lineto", "size 0.2 mul setlinewidth stroke"}},
    {"psarc", 6, {"x", "y", "r"}, {}, {"newpath", "x y r 0 360 arc stroke"}},
    {"psdot", 6, {"x", "y", "r"}, {}, {"newpath", "x y r 0 360 arc fill stroke"}},
    {"psstr", 6, {"x", "y", "str"}, {}, {"newpath", "x y moveto str show"}},
    {"pssftstr", 5, {"x", "y", "name"}, {},
     {"x y moveto", "name dup stringwidth 2 div neg exch 2 div neg exch", "rmoveto show"},
     Style::kSftstr},
};

// Label, then the line from the tip mx to the pin at x, then a five-sided outline that runs from
// the tip over cx to the flat end ox and back.
const std::vector<const char*> kExtBody = {
    "sx sy str psstr", "mx y x y a psline", "0.2 setlinewidth newpath", "mx oy moveto",
    "cx yu lineto",    "ox yu lineto",      "ox yd lineto",             "cx yd lineto",
    "mx oy lineto",    "stroke closepath"};
// The same order as for the external pins, but the outline is a rectangle between ox and mx and
// the pin line leaves from its side at mx.
const std::vector<const char*> kRelBody = {
    "sx sy str psstr", "mx y x y a psline", "0.2 setlinewidth newpath", "ox oy moveto",
    "ox yu lineto",    "mx yu lineto",      "mx yd lineto",             "ox yd lineto",
    "ox oy lineto",    "stroke closepath"};

// The in and out forms mirror each other about the pin at x, with the flat end m away. With x 100,
// m 50, w 20 and p 5, psextin has ox 50, cx 70 and its tip at 70 + 4.33, while psextout has ox
// 150, cx 130 and its tip at 130 - 4.33. The tip depth of sqrt(3)/2 times p makes its slanted
// sides as long as the outline is high. For the relay pins mx is 70 and 130.
const Proc kTerminals[] = {
    {"psextin", 17, kTermOps,
     {"/p psexpitch def", "/m psexmaxsize def", "/ox { x m sub } def", "/oy { y } def",
      "/mx { 3 sqrt p mul 2 div m sub x w add add } def", "/yu { y p 2 div add } def",
      "/yd { y p 2 div sub } def", "/cx { x w add m sub } def"},
     kExtBody},
    {"psextout", 17, kTermOps,
     {"/p psexpitch def", "/m psexmaxsize def", "/ox { x m add } def", "/oy { y } def",
      "/mx { 3 sqrt p mul 2 div neg x m add add w sub } def", "/yu { y p 2 div add } def",
      "/yd { y p 2 div sub } def", "/cx { x m w sub add } def"},
     kExtBody},
    {"psrelin", 16, kTermOps,
     {"/p psexpitch def", "/m psexmaxsize def", "/ox { x m sub } def", "/oy { y } def",
      "/mx { x m sub w add } def", "/yu { y p 2 div add } def", "/yd { y p 2 div sub } def"},
     kRelBody},
    {"psrelout", 16, kTermOps,
     {"/p psexpitch def", "/m psexmaxsize def", "/ox { x m add } def", "/oy { y } def",
      "/mx { m x add w sub } def", "/yu { y p 2 div add } def", "/yd { y p 2 div sub } def"},
     kRelBody},
};

// The bottom edge, a half circle on the right, then the top and back edges. The arc is centred at
// 19 units with radius 13, so the body ends at 32 units, the value of cs. A stroke ends each path,
// which is why the top edge starts with a new moveto.
const Proc kPsAnd{"psand", 8, kGateOps,
                  {"/ax { as tm mul } def", "/bx { ba tm mul } def", "/rx { rs tm mul } def"},
                  {"0.5 setlinewidth newpath", "dx dy moveto", "dx bx add dy lineto stroke",
                   "dx bx add rx dy add rx 90 270 arcn stroke", "dx bx add dy ax add moveto",
                   "dx dy ax add lineto", "dx dy lineto stroke"}};
// Draws the plain gate first, then a circle of radius rd whose centre lies rd beyond the body. The
// circle covers 32 to 36 units, so output lines start at cs plus twice rd.
const Proc kPsNand{"psnand", 8, kGateOps,
                   {"/cx { cs tm mul } def", "/rx { rs tm mul } def", "/rdx { rd tm mul } def"},
                   {"dx dy tm psand", "0.5 setlinewidth newpath",
                    "dx cx rdx add add rx dy add rdx psarc"}};
// Two arcs of radius 26 form the nose. One is centred on the top edge and one on the bottom edge,
// and they meet at mid height. The back is a third arc, centred 26 units left of dx: its middle
// touches dx and its ends lie 26 - 22.517 = 3.483 units further left, which is ds. The horizontal
// edges start there to close the corners.
const Proc kPsOr{"psor", 8, kGateOps,
                 {"/ax { as tm mul } def", "/bx { bb tm mul } def", "/rx { rs tm mul } def"},
                 {"0.5 setlinewidth newpath", "dx ds sub dy moveto", "dx bx add dy lineto stroke",
                  "dx bx add dy ax add ax 330 270 arcn 1 setlinejoin stroke",
                  "dx bx add dy ax 90 30 arcn 1 setlinejoin stroke", "dx bx add dy ax add moveto",
                  "dx ds sub dy ax add lineto stroke",
                  "dx ax sub dy rx add ax 330 30 arc 0 setlinejoin stroke"},
                 Style::kGate};
const Proc kPsNor{"psnor", 8, kGateOps,
                  {"/cx { cs tm mul } def", "/rx { rs tm mul } def", "/rdx { rd tm mul } def"},
                  {"dx dy tm psor", "0.5 setlinewidth newpath",
                   "dx cx rdx add add dy rx add rdx 0 360 arc stroke"},
                  Style::kGate};
// Adds a second back curve to psor by moving the centre of the back arc left by ex. The gap
// between the two curves is thus the same along their whole height.
const Proc kPsExor{"psexor", 8, kGateOps,
                   {"/ax { as tm mul } def", "/ex { es tm mul } def", "/rx { rs tm mul } def"},
                   {"dx dy tm psor", "0.5 setlinewidth newpath",
                    "dx ax sub ex sub dy rx add ax 330 30 arc 0 setlinejoin stroke"},
                   Style::kGateNoGap};
// Built on psnor, which already draws the circle, so the curve is the one addition. The defs
// beyond ax, ex and rx still count towards the size of 10.
const Proc kPsNexor{"psnexor", 10, kGateOps,
                    {"/ax { as tm mul } def", "/cx { cs tm mul } def", "/ex { es tm mul } def",
                     "/rx { rs tm mul } def", "/rdx { rd tm mul } def"},
                    {"dx dy tm psnor", "0.5 setlinewidth newpath",
                     "dx ax sub ex sub dy rx add ax 330 30 arc 0 setlinejoin stroke"},
                    Style::kGateNoGap};
const Proc kPsInv{"psinv", 8, kGateOps,
                  {"/ax { as tm mul } def", "/fx { fs tm mul } def", "/rdx { rd tm mul } def"},
                  {"0.5 setlinewidth newpath", "dx dy moveto dx fx add ax 2 div dy add lineto",
                   "dx dy ax add lineto dx dy lineto closepath stroke",
                   "dx fx rdx add add as 2 div dy add rdx psarc"}};
const Proc kPsBuffer{"psbuffer", 7, kGateOps,
                     {"/ax { as tm mul } def", "/fx { fs tm mul } def"},
                     {"0.5 setlinewidth newpath", "dx dy moveto dx fx add ax 2 div dy add lineto",
                      "dx dy ax add lineto dx dy lineto closepath stroke"}};

// Centres the body in the part: dx halves the width left beside cs, and dy lies half of as below
// the middle line my + cn. Stubs along that line use my cn add.
const std::vector<const char*> kGateDefs = {
    "/mh { h psptpitch mul } def", "/mw { w psptpitch mul } def", "/cn { mh 2 div } def",
    "/dx { mw cs sub 2 div mx add } def", "/dy { as 2 div neg cn my add add } def"};
// Outer sizes of a box one pitch smaller than the part in both directions. The users add their own
// dx and dy, and psregpart is kept apart because its box is two pitches narrower.
const std::vector<const char*> kBoxDefs = {
    "/mh {  h psptpitch mul } def", "/mw {  w psptpitch mul } def",
    "/s1 { mh psptpitch sub } def", "/s2 { mw psptpitch sub } def"};
// Here cn is half the gate height, measured from dy, so lines on the axis use dy cn add and not my
// cn add. dy fixes that axis three pitches above my, whatever h is.
const std::vector<const char*> kTriDefs = {
    "/mh {  h psptpitch mul } def", "/mw {  w psptpitch mul } def", "/cn { as 2 div } def",
    "/dx { mw bb sub 2 div mx add } def", "/dy { my 3 psptpitch mul add as 2 div sub } def"};
// Class name centred under the shape, one font height and one point below dy.
const char* const kNames2 = "mw 2 div mx add dy psptfonth sub 1 sub cname pssftstr";
// Instance name centred above the box. It reads s1, so it suits just the parts that define s1;
// psdmmodpart writes its own line instead.
const char* const kNames2b = "mw 2 div mx add dy s1 2 add add iname pssftstr";
// Gate names start half a character right of dx and are not centred: the class name below the
// body, the instance name a third of the font height above it.
const char* const kGateLabel1 = "psptfontw 2 div dx add dy psptfonth sub cname psstr";
const char* const kGateLabel2 = "psptfontw 2 div dx add psptfonth 3 div dy as add add iname psstr";
// One pitch lower than kNames2, which clears the control line that the tri-state parts draw below
// the gate.
const char* const kTriLabel1 = "mw 2 div mx add dy psptpitch sub psptfonth sub 1 sub cname pssftstr";
const char* const kTriLabel2 = "mw 2 div mx add dy as 2 add add iname pssftstr";
// The horizontal half of the control line, at one pitch above my, ending under the middle of the
// triangle. The part adds the vertical half, which must start from the same point.
const char* const kTriControl1 = "mx my psptpitch add dx fs 2 div add my psptpitch add 1 psline";

// Takes the first list by value, so the shared constant passed in stays as it was.
std::vector<const char*> join(std::vector<const char*> a, const std::vector<const char*>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Two nested boxes, the inner one 0.8 pitch inside the outer. As s2 is one pitch less than mw, dx
// comes to mx plus half a pitch, the place where the stubs of this symbol end.
const Proc kDefPart{"psdefpart", 15, kPartOps,
                    {"/mh {  h psptpitch mul } def", "/mw {  w psptpitch mul } def",
                     "/s1 { mh psptpitch sub } def", "/s2 { mw psptpitch sub } def",
                     "/s3 { psptpitch 0.8 mul } def", "/dx { mw s2 sub 2 div mx add } def",
                     "/dy { mh s1 sub 2 div my add } def"},
                    {"0.5 setlinewidth newpath", "dx dy dx s2 add dy s1 add psbox",
                     "0.3 setlinewidth newpath",
                     "dx s3 add dy s3 add dx s2 add s3 sub dy s1 add s3 sub psbox", kNames2,
                     kNames2b}};

// The part procedure of built-in kind k (1 to 18), with the gate body it needs first.
std::vector<Proc> kind_procs(int k) {
  // The result holds the part procedure last. The inverter and the two exclusive gates bring their
  // own gate body; the other gate symbols call bodies that part_def writes unconditionally.
  switch (k) {
    // The output line comes first, then two vertical lines that extend the back edge to the rows
    // one pitch inside the top and bottom, where pins may lie beyond the body. With h 4 the body
    // covers 1.2 to 2.8 pitches, since as is 1.6 pitches, and the lines reach 3 and 1.
    case kAnd:
      return {{"psandpart", 13, kPartOps, kGateDefs,
               {"dx dy 1 psand", "dx cs add my cn add mx mw add my cn add 1 psline",
                "dx dy as add dx my mh psptpitch sub add 1 psline",
                "dx as 2 div neg cn my add add dx my psptpitch add 1 psline", kGateLabel1,
                kGateLabel2}}};
    // The extensions run at dx minus ds, because the corners of the curved back lie there and not
    // at dx.
    case kOr:
      return {{"psorpart", 13, kPartOps, kGateDefs,
               {"dx dy 1 psor", "dx cs add my cn add mx mw add my cn add 1 psline",
                "dx ds sub dy as add dx ds sub my mh add psptpitch sub 1 psline",
                "dx ds sub dy dx ds sub my psptpitch add 1 psline", kGateLabel1, kGateLabel2}}};
    case kInverter:
      return {kPsInv,
              {"psinvpart", 13, kPartOps,
               {"/mh {  h psptpitch mul } def", "/mw {  w psptpitch mul } def",
                "/cn { mh 2 div } def", "/dx { mw cs sub 2 div mx ds add add } def",
                "/dy { as 2 div neg cn my add add } def"},
               {"dx dy 1 psinv", "mx my cn add dx my cn add 1 psline",
                "dx fs rd rd add add add my cn add mx mw add my cn add 1 psline", kGateLabel1,
                kGateLabel2}}};
    case kNand:
      return {{"psnandpart", 14, kPartOps, kGateDefs,
               {"dx dy 1 psnand", "dx cs rd rd add add add my cn add mx mw add my cn add 1 psline",
                "dx dy as add dx my mh psptpitch sub add 1 psline",
                "dx as 2 div neg cn my add add dx my psptpitch add 1 psline", kGateLabel1,
                kGateLabel2}}};
    // dx is moved right by ds, so here the back corners, not the middle of the curve, fall where a
    // centred body of width cs begins. The pin stubs written elsewhere must allow for this shift.
    case kNor:
      return {{"psnorpart", 13, kPartOps,
               {"/mh {  h psptpitch mul } def", "/mw {  w psptpitch mul } def",
                "/cn { mh 2 div } def", "/dx { mw cs sub 2 div mx ds add add } def",
                "/dy { as 2 div neg cn my add add } def"},
               {"dx dy 1 psnor", "dx cs rd rd add add add my cn add mx mw add my cn add 1 psline",
                "dx ds sub dy as add dx ds sub my mh add psptpitch sub 1 psline",
                "dx ds sub dy dx ds sub my psptpitch add 1 psline",
                "psptfontw 2 div dx add ds sub dy psptfonth sub cname psstr",
                "psptfontw 2 div dx add ds sub psptfonth 3 div dy as add add iname psstr"}}};
    case kRegister:
      return {{"psregpart", 15, kPartOps,
               {"/mh {  h psptpitch mul } def", "/mw {  w psptpitch mul } def",
                "/s1 { mh psptpitch sub } def", "/s2 { mw psptpitch 2 mul sub } def",
                "/s3 { psptpitch 0.8 mul } def", "/dx { mw s2 sub 2 div mx add } def",
                "/dy { mh s1 sub 2 div my add } def"},
               {"0.5 setlinewidth newpath", "dx dy dx s2 add dy s1 add psbox",
                "0.3 setlinewidth newpath", "dx s3 add dy dx s3 add dy s1 add 1 psline", kNames2,
                kNames2b}}};
    case kSelector:
    case kBus: {
      // The two kinds share their geometry and differ in name and line weight. The width set here
      // carries into psbox, which sets none itself.
      const char* width = k == kSelector ? "0.5 setlinewidth newpath" : "0.9 setlinewidth newpath";
      return {{k == kSelector ? "psselpart" : "psbuspart", 14, kPartOps,
               join(kBoxDefs, {"/dx { mw s2 sub 2 div mx add } def",
                               "/dy { mh s1 sub 2 div my add } def"}),
               {width, "dx dy dx s2 add dy s1 add psbox", kNames2, kNames2b}}};
    }
    // A narrow upright capsule, 0.75 pitch wide: two sides joined by half circles of radius cz.
    // The sides use psline size 4, which is 0.8 wide, so the arcs after them keep the width set at
    // the start.
    case kDmBus:
      return {{"psdmbuspart", 16, kPartOps,
               {"/mh {  h psptpitch mul } def", "/mw {  w psptpitch mul } def",
                "/az { mh psptpitch 2 mul sub } def", "/bz { psptpitch 4 div 3 mul } def",
                "/cz { bz 2 div } def", "/cn { mh 2 div } def",
                "/dx { mw bz sub 2 div mx add } def", "/dy { my psptpitch add } def"},
               {"0.8 setlinewidth newpath", "dx dy dx dy az add 4 psline",
                "bz 2 div dx add dy cz 180 0 arc stroke", "dx bz add dy az add dx bz add dy 4 psline",
                "bz 2 div dx add dy az add cz 0 180 arc stroke",
                "mw 2 div mx add dy cz sub psptfonth sub 1 sub cname pssftstr",
                "mw 2 div mx add dy psptfonth 3 div az cz 2 add add add add iname pssftstr"}}};
    case kDmMod:
      return {{"psdmmodpart", 13, kPartOps,
               {"/mh {  h psptpitch mul } def", "/mw {  w psptpitch mul } def",
                "/cn { mh 2 div } def", "/dx { mw as sub 2 div mx add } def",
                "/dy { as 2 div neg mh 2 div add my add } def"},
               {"0.8 setlinewidth newpath", "dx rs add dy rs add rs psarc",
                "mx my cn add dx my cn add 1 psline", "dx as add my cn add mx mw add my cn add 1 psline",
                kNames2, "mw 2 div mx add dy rs rs 2 add add add iname pssftstr"}}};
    // dx moves right by ds and es together, so that the corners of the second back curve start
    // where a centred body of width cs would. The inverted kind starts its output line two rd
    // later, past the circle.
    case kExor:
    case kNexor: {
      const bool n = k == kNexor;
      return {n ? kPsNexor : kPsExor,
              {n ? "psnexorpart" : "psexorpart", 13, kPartOps,
               {"/mh {  h psptpitch mul } def", "/mw {  w psptpitch mul } def",
                "/cn { mh 2 div } def", "/dx { mw cs sub 2 div mx ds es add add add } def",
                "/dy { as 2 div neg cn my add add } def"},
               {n ? "dx dy 1 psnexor" : "dx dy 1 psexor",
                n ? "dx cs rd rd add add add mh 2 div my add mx mw add mh 2 div my add 1 psline"
                  : "dx cs add mh 2 div my add mx mw add mh 2 div my add 1 psline",
                "dx ds sub es sub dy as add dx ds sub es sub my mh add psptpitch sub 1 psline",
                "dx ds sub es sub dy dx ds sub es sub my psptpitch add 1 psline",
                "psptfontw 2 div dx add ds sub dy psptfonth sub cname psstr",
                "psptfontw 2 div dx add ds sub psptfonth 3 div dy as add add iname psstr"}}};
    }
    case kBuffer:
      return {{"psbuffpart", 13, kPartOps,
               {"/mh {  h psptpitch mul } def", "/mw {  w psptpitch mul } def",
                "/cn { mh 2 div } def", "/dx { mw cs sub 2 div mx ds add add } def",
                "/dy { as 2 div neg cn my add add } def"},
               {"dx dy 1 psbuffer", "mx my cn add dx my cn add 1 psline",
                "dx fs add my cn add mx mw add my cn add 1 psline", kGateLabel1, kGateLabel2}}};
    // The box of kBoxDefs with two thin horizontal lines, 0.8 pitch inside its bottom and top
    // edges.
    case kBusDrive:
      return {{"psbusdrvpart", 15, kPartOps,
               join(kBoxDefs, {"/s3 { psptpitch 0.8 mul } def",
                               "/dx { mw s2 sub 2 div mx add } def",
                               "/dy { mh s1 sub 2 div my add } def"}),
               {"0.8 setlinewidth newpath", "dx dy dx s2 add dy s1 add psbox",
                "dx dy s3 add dx s2 add dy s3 add 1 psline",
                "dx dy s1 add s3 sub dx s2 add dy s1 add s3 sub 1 psline", kNames2, kNames2b}}};
    // The vertical control line stops at a quarter of as above dy, the height of the lower slanted
    // edge at half the triangle's length.
    case kTriState:
      return {{"pstripart", 13, kPartOps, kTriDefs,
               {"0.5 setlinewidth newpath", "dx dy 1 psbuffer", "mx dy cn add dx dy cn add 1 psline",
                "dx fs add dy cn add mx mw add dy cn add 1 psline", kTriControl1,
                "dx fs 2 div add my psptpitch add dx fs 2 div add dy as 4 div add 1 psline",
                kTriLabel1, kTriLabel2}}};
    // A circle on the output, so the output line starts two rd beyond the triangle.
    case kTriState1:
      return {{"pstri1part", 13, kPartOps, kTriDefs,
               {"0.5 setlinewidth newpath", "dx dy 1 psbuffer",
                "dx fs rd add add dy as 2 div add rd psarc", "mx dy cn add dx dy cn add 1 psline",
                "dx fs rd rd add add add dy cn add mx mw add dy cn add 1 psline", kTriControl1,
                "dx fs 2 div add my psptpitch add dx fs 2 div add dy as 4 div add 1 psline",
                kTriLabel1, kTriLabel2}}};
    // A circle on the control input. Its centre lies rd below the slanted edge and the control
    // line ends another rd lower, so the line touches the circle without crossing it.
    case kTriState2:
      return {{"pstri2part", 13, kPartOps, kTriDefs,
               {"0.5 setlinewidth newpath", "dx dy 1 psbuffer",
                "dx fs 2 div add dy as 4 div add rd sub rd psarc",
                "mx dy cn add dx dy cn add 1 psline",
                "dx fs add dy cn add mx mw add dy cn add 1 psline", kTriControl1,
                "dx fs 2 div add my psptpitch add dx fs 2 div add dy as 4 div add rd sub rd sub 1 psline",
                kTriLabel1, kTriLabel2}}};
    case kTriState3:
      return {{"pstri3part", 13, kPartOps, kTriDefs,
               {"0.5 setlinewidth newpath", "dx dy 1 psbuffer",
                "dx fs rd add add dy as 2 div add rd psarc",
                "dx fs 2 div add dy as 4 div add rd sub rd psarc",
                "mx dy cn add dx dy cn add 1 psline",
                "dx fs rd rd add add add dy cn add mx mw add dy cn add 1 psline", kTriControl1,
                "dx fs 2 div add my psptpitch add dx fs 2 div add dy as 4 div add rd sub rd sub 1 psline",
                kTriLabel1, kTriLabel2}}};
    // Kind 0 lands here too; its procedure comes from kDefPart.
    default: return {};
  }
}

}  // namespace

// Writes the terminal sizes and the gate unit pstime, and stores the pitch that part_draw later
// reads. The gate unit follows the real pitch, while the terminal sizes follow a limited one.
void PsWriter::term_init() {
  const double p = st_.draw.pitch;
  sizes_.pitch = p;
  // Terminals stay readable on very fine pitches and modest on coarse ones: pitch 0.5 is drawn as
  // 1, which gives 2.834645, and pitch 4 as 3.
  const double e = p < 1.0 ? 1.0 : p > 3.0 ? 3.0 : p;
  sizes_.expitch = e * 2.834645;
  sizes_.exfonth = e >= 2.0 ? 5.0 : 4.0;
  sizes_.exfontw = e >= 2.0 ? 3.0 : 2.4;
  // Equals psexmaxsize, the distance from the pin to the flat end of a terminal.
  sizes_.exmaxsize = 10 * sizes_.expitch;
  printf("/pspitch %4.1f def\n", p);
  // Lengths derived from the pitch are written whole: a rounded figure would shrink the
  // shapes against the stubs and labels placed with the exact one.
  printf("/pstime %.4f def\n", p * 2.834645 / 13.0 * 0.8);
  raw("%%--- Define of External & Relay pin size. ----%%");
  printf("/psexpitch %.4f def\n", sizes_.expitch);
  printf("/psexfonth %4.1f def\n", sizes_.exfonth);
  printf("/psexfontw %4.1f def\n", sizes_.exfontw);
  printf("/psexmaxsize %.4f def\n", sizes_.exmaxsize);
}

// Fills the part sizes that the C++ side uses to place labels and stubs, and writes the matching
// PostScript names. Both sides must be computed from the same pitch, or lines would miss the
// shapes.
void PsWriter::part_init() {
  const double p = st_.draw.pitch;
  sizes_.fact_pitch = p * 2.834645;
  sizes_.part_width = 10 * sizes_.fact_pitch;
  sizes_.line_margin = 1.0 * sizes_.fact_pitch;
  sizes_.fontheight = p >= 2.0 ? 5.0 : p >= 1.0 ? 4.0 : 3.0;
  sizes_.fontwidth = p >= 2.0 ? 3.0 : p >= 1.0 ? 2.4 : 1.8;
  // The same product as pstime, kept here at full precision. At pitch 2 it is about 0.3489.
  sizes_.scale = sizes_.fact_pitch * 2 / 26 * 0.8;
  printf("/psptpitch %.4f def\n", sizes_.fact_pitch);
  printf("/psnetmarg %.4f def\n", sizes_.line_margin);
  printf("/psptfonth %4.1f def\n", sizes_.fontheight);
  printf("/psptfontw %4.1f def\n", sizes_.fontwidth);
  // Gate measures in units of pstime. They are procedures, so pstime is read when a gate is drawn.
  // A changed factor also needs a change in the C++ code, which repeats 26, 19, 10 and 32 as
  // literals.
  for (const char* l :
       {"/as { 26 pstime mul } def", "/ba { 19 pstime mul } def", "/bb { 10 pstime mul } def",
        "/cs { 32 pstime mul } def", "/ds { 3.483 pstime mul } def", "/es {  5 pstime mul } def",
        "/fs {  3 sqrt 13 add pstime mul } def", "/rs { 13 pstime mul } def",
        "/rd {  2 pstime mul } def"})
    raw(l);
}

void PsWriter::page_def() {
  for (const Proc& p : kBasic) write_proc(*this, p);
}

// Terminals, gate bodies and the default part are written for any drawing; the remaining part
// procedures follow on demand.
void PsWriter::part_def() {
  for (const Proc& p : kTerminals) write_proc(*this, p);
  write_proc(*this, kPsAnd);
  // Takes its numbers in the order bottom edge, arc, then top and back edges. The line order here
  // and the push order in the symbol writer form one contract.
  write_stack_proc(*this, "andpart",
                   {"0.5 setlinewidth newpath", "moveto lineto stroke arcn stroke",
                    "moveto lineto lineto stroke"});
  write_proc(*this, kPsNand);
  write_stack_proc(*this, "nandpart",
                   {"0.5 setlinewidth newpath", "moveto lineto stroke arcn stroke",
                    "moveto lineto lineto stroke arcn stroke"});
  write_proc(*this, kPsOr);
  // Uses bottom edge, lower nose arc, upper nose arc, top edge and back arc, in that order. Round
  // joins apply to the nose, and join 0 is set again before the later strokes.
  write_stack_proc(*this, "orpart",
                   {"0.5 setlinewidth newpath", "moveto lineto stroke",
                    "arcn 1 setlinejoin stroke arcn 1 setlinejoin stroke",
                    "moveto lineto 0 setlinejoin stroke", "arc 0 setlinejoin stroke"});
  // The same sequence as orpart with one more arc at the end, so the circle's numbers must lie
  // deepest on the stack.
  write_proc(*this, kPsNor);
  write_stack_proc(*this, "norpart",
                   {"0.5 setlinewidth newpath", "moveto lineto stroke",
                    "arcn 1 setlinejoin stroke arcn 1 setlinejoin stroke",
                    "moveto lineto 0 setlinejoin stroke",
                    "arc 0 setlinejoin stroke arc 0 setlinejoin stroke"});
  write_proc(*this, kPsBuffer);
  write_proc(*this, kDefPart);
  // Kind 0 is skipped because kDefPart is already out. A kind whose part_form entry is zero gets
  // no procedure, so the entry must be set before this runs for each kind that will be drawn.
  for (int k = 1; k <= kTriState3; ++k)
    if (st_.part_form[k])
      for (const Proc& p : kind_procs(k)) write_proc(*this, p);
}

}  // namespace velquor::netdraw
