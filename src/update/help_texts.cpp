// The program's own help pages, in alphabetical order of their ids. Their format is described
// in help_pages.h; tests/update/help_pages_test.cpp checks every link and heading they rely on.

#include "update/help_pages.h"

namespace qm::help {

namespace {

// A raw string, so quotes and backslashes stand as typed, and the text ends at the first )page" it
// meets, which no page may therefore contain. The contents comment follows the opening bracket
// with no line break because a page has to open with it. Order 41 lists this page after
// admin-school (40), although its id and its constant come first here.
constexpr const char* kAdminPeople = R"page(<!-- order: 41; section: For the administrator; windows: adm_teachers, adm_pupils, importpupils, csvwizard -->
# Teachers and pupils

## Teachers

**Admin > Teachers** lists everyone who signs in. Give each teacher a user name, their classes, and whether they are an administrator. A new teacher sets their own password at their first sign-in.

## Pupils

**Admin > Pupils** lists every pupil with their class, pronouns and details. Pupils who leave can be kept for the record without appearing in classes.

## Importing pupils

**Import pupils...** reads a list of pupils from a CSV file exported from your school's management system. The wizard shows which column holds what; check it before importing. Pupils already there are matched by their unique pupil number and updated rather than added twice.
)page";

// Eight window keys share this page. PageForWindow returns only a page's index, without a heading,
// so asking for help from adm_classes or gdpr finds the same page and not the heading about that
// window. A new administration window needs its key added to this list, or the lookup gives -1 for
// it.
constexpr const char* kAdminSchool = R"page(<!-- order: 40; section: For the administrator; windows: adm_school, adm_reports, adm_classes, adm_subjects, quickstart, adm_pictures, gdpr, gdprimport -->
# Setting up the school

The **Admin** menu is shown to the school's administrator. Each item opens a window where the school's records are kept.

## A new school, or a new set of reports

The last item of the Admin menu opens the quickstart wizard, which sets up a new school or starts a new term's set of reports in a few steps.

## School details

The school's name, address and the head teacher's name, as they are printed on reports.

## Report sets

A report set is one round of reports, such as "Autumn 2026". Each has its own layout and dates; teachers write into the current one.

## Classes

Classes group pupils and teachers. A class can have several teachers, and a pupil belongs to one class per report set.

## Subjects

The subjects the school reports on; each layout chooses which of them appear.

## Pictures

Logos, signatures and other pictures that layouts print.

## GDPR

**GDPR information** exports everything the school holds about a pupil, or deletes it, as data-protection law asks.
)page";

// This is the only page of the AI section, and its order of 20 lies between the writing pages (10
// to 17) and the printing pages (30 to 32). The gaps leave room for new pages without renumbering
// the others. The id is the target of links in editing-menu and writing, so renaming it means
// changing both.
constexpr const char* kAi = R"page(<!-- order: 20; section: AI; windows: aicopy, aireport, assistant, aiaccounts, schoolai, adm_aiactions -->
# AI

Slatewise can ask an AI service to help you write. Nothing is sent until you ask, and pupils' surnames are never sent.

## The AI icon beside a section

The small icon beside a section opens the AI choices for that section.

## The AI choices

- **Rewrite** makes the text shorter, longer, more formal or kinder.
- **New text** writes a first draft from the pupil's grades and your notes.
- **AI Copy** writes the section in the style of one you choose.
- **Whole report** drafts every empty section at once.

What comes back is shown first; nothing changes on the page until you accept it.

## Your access

Your school decides who may use AI and how much. If the choices are greyed out, ask your administrator.

## The AI assistant

The assistant answers questions about your class and can make changes you ask for, each shown before it is done.

## Accounts

You can use your school's AI credits or an account of your own. Keys are kept in your desktop's keyring, never in a plain file.

## For the administrator

**Admin > School AI...** sets the school's AI account and who may use it.
)page";

// The link runs a command instead of opening a page: what follows "cmd:" is a command line. It
// stays a link only if the page is parsed with PageOrigin::BuiltIn; ParsePage's default is Other,
// which would leave just the words "open it now". The pronoun tags are written as code so that
// their square brackets stay plain text and don't look like the start of a link.
constexpr const char* kBatchscribe = R"page(<!-- order: 16; section: Writing reports; windows: BatchScribe -->
# BatchScribe

BatchScribe writes the same text into one section for several pupils at once. Choose the pupils in the list, open **BatchScribe** ([open it now](cmd:window.batchscribe)), pick the section and type or choose the text.

Names and pronouns (`[He/She]`, `[his/her]`) are filled in for each pupil. You can add the text after what each pupil already has, or replace it. Every change can be undone with <kbd>Ctrl+Z</kbd>.
)page";

// No windows entry, so the windows list stays empty and PageForWindow can't return this page;
// readers reach it from the contents, a search or the link in the writing page. Each list item
// mixes kinds of run: the History item parses to a Bold "History", a Text, a Link with the text
// "History" and the target "history", and a Text with the full stop.
constexpr const char* kEditingMenu = R"page(<!-- order: 13; section: Writing reports -->
# The right-click menu

Right-click inside a section to open its menu. What it holds depends on where you clicked:

- On a word with a red line: the spelling suggestions and **Add to my words**.
- **Cut**, **Copy**, **Paste** and **Select all**.
- **AI** choices, when your school allows them: see [AI](ai).
- **Add to favourites** keeps the selected text in your own statement bank.
- **History** shows earlier versions of the section: see [History](history).
- **Names and pronouns** puts in `[He/She]` and the rest: see [Names and pronouns](markup).
- **Mark section finished** ticks the section off.
)page";

// Order 31 puts this page straight after printing (30), whose last paragraph links here by the id
// "email". The one window key, emaildocs, differs from the id: links use ids and window help uses
// keys, so changing one has no effect on the other.
constexpr const char* kEmail = R"page(<!-- order: 31; section: Printing and sharing; windows: emaildocs -->
# Emailing reports

**E-Mail Documents** sends each chosen pupil's report as a PDF to the addresses your school holds for the pupil.

## Setting it up

Your administrator enters the school's mail server once; teachers only need their own sign-in.

## The email

Write the subject and message once; `[forename]` and the other names and pronouns fill in for each pupil. The PDF is attached with the pupil's name as its file name.

## Sending

Click **Send** and Slatewise asks once more before anything goes. Each pupil's line shows whether the report was sent; pupils without an address are listed so you can print theirs instead.
)page";

// Order 1 is the lowest of all the pages, so the sorted list starts here. The page links to six
// others by id (tutorials, pupil-list, writing, statement-banks, troubleshooting and keyboard),
// and renaming any of those ids in the table at the end of the file would break its link. The
// panel reset is a "cmd:" link, which works only in a page parsed as built-in.
constexpr const char* kGettingStarted = R"page(<!-- order: 1; section: Getting started; windows: Main -->
# Getting started

Slatewise is where you write your pupils' reports. Pick a pupil, pick a section and type: the page you see is the page that gets printed.

If you are new, try the [tutorials](tutorials) first: each one shows a part of the program while you watch, and you can follow along.

## The window

The window has a toolbar along the top, the **Pupils** list on the left, the report page in the middle and the **Statement banks** on the right. The status bar at the bottom says what has just happened and whether your work is saved.

- [The pupil list](pupil-list): choosing whose report you write.
- [Writing a report](writing): typing on the page, sections, zoom and grids.
- [Statement banks](statement-banks): ready-made sentences to start from.

Panels can be dragged by their tabs to sit side by side or in a group. If you lose one, choose **View > Reset panel layout** or [reset it now](cmd:view.reset_layout).

## Saving

You never need to save by hand. Every change is kept on this computer at once and sent to your school's server within a minute; <kbd>Ctrl+S</kbd> sends it straight away. While something waits to go, the status bar says so.

If you close the program with changes still waiting, it asks first. Nothing is lost when the internet drops: see [Troubleshooting](troubleshooting).

## Help

Press <kbd>F1</kbd> in any window to open the help about it, or click the **?** in a window's title bar. In this window, search with the box on the left and go back with the arrow (or your mouse's back button). The [keyboard shortcuts](keyboard) are all on one page.
)page";

// Two similar targets do different things: "history" in another page's link opens this page, while
// "cmd:window.history" here runs the command. The window key is "history" as well, so here the id
// and the key happen to agree. Editing-menu and troubleshooting link to this page by its id.
constexpr const char* kHistory = R"page(<!-- order: 32; section: Printing and sharing; windows: history -->
# History and getting text back

Slatewise keeps earlier versions of your writing in three places, so a section that went wrong can nearly always be got back.

## Undo

<kbd>Ctrl+Z</kbd> undoes changes one at a time, for as far back as you have worked since signing in.

## Copies on this computer

**History on this computer** ([open it](cmd:window.history)) lists the copies of each section kept as you worked. Choose one to see it beside the text now, and **Restore** to put it back.

## The school server's copy

The school server keeps the last version sent from any computer. When you sign in elsewhere you see that version.

## Starting again

To clear a section, select all of its text with <kbd>Ctrl+A</kbd> and delete it. The old text is still in the history.

## If something goes wrong

If a report looks wrong after someone else changed it, open the history for that section: each copy says when it was kept.
)page";

// Each table needs its own header row and "|---|---|" line, and its rows have to stay together, as
// a table is known only by its rows being consecutive blocks. The Redo row gives two cells: the
// first holds a Key run "Ctrl+Y", a Text run " or " and a Key run "Ctrl+Shift+Z", the second a
// Text run "Redo". Other pages name many of these keys too, so a changed shortcut has to be
// changed there as well.
constexpr const char* kKeyboard = R"page(<!-- order: 60; section: Reference -->
# Keyboard shortcuts

## Everywhere

| Keys | What they do |
|---|---|
| <kbd>F1</kbd> | Help about the window you are in |
| <kbd>Ctrl+S</kbd> | Send your changes to the school server now |
| <kbd>Ctrl+P</kbd> | Print the chosen pupils' reports |
| <kbd>Ctrl+Shift+P</kbd> | The command palette |
| <kbd>Ctrl+Page Down</kbd> | The next pupil |
| <kbd>Ctrl+Page Up</kbd> | The pupil before |
| <kbd>Ctrl+D</kbd> | Show or hide the advanced menu items |

## Writing

| Keys | What they do |
|---|---|
| <kbd>Ctrl+Z</kbd> | Undo |
| <kbd>Ctrl+Y</kbd> or <kbd>Ctrl+Shift+Z</kbd> | Redo |
| <kbd>Ctrl+A</kbd> | Select all of the section |
| <kbd>Tab</kbd> | The next section |
| <kbd>Ctrl+=</kbd> and <kbd>Ctrl+-</kbd> | Zoom in and out |
| <kbd>Ctrl+0</kbd> | Actual size |

## Tutorials

| Keys | What they do |
|---|---|
| <kbd>Space</kbd> | Pause or go on |
| <kbd>Esc</kbd> | Stop the tutorial |
)page";

// The five window keys are separated by commas, and their mixed case doesn't matter to
// PageForWindow, which ignores the case of A to Z: "layouts" finds the key "Layouts". A heading's
// words also make its anchor, so "Editing a layout" can be linked to as
// "layouts#editing-a-layout"; rewording a heading changes its anchor and breaks such links.
constexpr const char* kLayouts = R"page(<!-- order: 42; section: For the administrator; windows: Layouts, layouteditor, stylewindow, wordtpl, layoutlibrary -->
# Layouts

A layout says what a report looks like: its pages, the boxes for each section, fonts, colours and pictures.

## The Layouts window

**Admin > Layouts** lists the school's layouts. Choose one for each report set, copy one to make a variant, or get one from the **Layout library**.

## Editing a layout

The layout editor shows the page; drag boxes to move and size them, and set what each one holds in the panel beside it. Changes show on every report straight away.

## Fonts, colours and page settings

**Fonts colours and page settings** sets the paper size, margins, the fonts and colours of each kind of text, and the page borders.

## From a Word document

**A layout from a Word template** reads a Word document your school already uses and makes a layout from its boxes and tables.
)page";

// Window keys and command names are separate sets of names: the key is "Assessments" but the
// command is "window.assessment", so neither can be worked out from the other. The writing page
// links here with the text "assessments" and the target "manager"; having no "#" part, that link
// names the page as a whole and not its Assessments heading.
constexpr const char* kManager = R"page(<!-- order: 17; section: Writing reports; windows: Manager, Assessments, attendance -->
# Manager, assessments and attendance

## Manager

The **Manager** ([open it](cmd:window.manager)) shows the whole class at a glance: a row for each pupil and a column for each section, coloured by how far each has got. Click a box to go to that section.

## Assessments

The **Assessments** window ([open it](cmd:window.assessment)) holds grades and results. Type them in a table, or paste them from a spreadsheet; grids on the page fill from them.

## Attendance

**Attendance** keeps each pupil's sessions attended and missed, for the layouts that print them. Type the figures or paste a column at a time.
)page";

// The tags have to be written as code. Outside backquotes the "*" in [*He/She] could be taken for
// the start of italic text, and square brackets are also how a link begins. The table has four
// columns, so its header, its "|---|" line and every row need four cells. With no windows entry,
// this page is reached by its id, which editing-menu, troubleshooting and writing use.
constexpr const char* kMarkup = R"page(<!-- order: 12; section: Writing reports -->
# Names and pronouns

Slatewise can write one sentence for every pupil: words in square brackets stand for each pupil's own name and pronouns.

## Typing

| Type | For Sam (he) | For Ana (she) | For Kit (they) |
|---|---|---|---|
| `[He/She]` | Sam, then He | Ana, then She | Kit, then They |
| `[his/her]` | Sam's, then his | Ana's, then her | Kit's, then their |
| `[him/her]` | Sam, then him | Ana, then her | Kit, then them |
| `[forename]` | Sam | Ana | Kit |

The case you type is the case you get: `[he/she]` gives "he" or "she", `[He/She]` gives "He" or "She".

## The first mention

In each paragraph the first pronoun tag shows the pupil's name and the ones after it show the pronoun, so every section reads well on its own. `[=He/She]` always shows the pronoun and `[*He/She]` always the name.

## Pronouns for each pupil

Each pupil is "he", "she" or "they". Slatewise guesses from the first name when a pupil is added; check it in **Edit pupil details**. With "they", read the sentence through: the verb after it is left as you wrote it.

## Other words you can use

- `[surname]`, `[name]` (the whole name) and `[knownas]` (the name the pupil goes by).
- `[himself/herself]` and `[boy/girl]` (a "child" for "they").
- `[subject]`, `[teacher]`, `[school]` and `[year]` for the report's own details.
- Any pair of your own, such as `[brother/sister]`, picks the word for each pupil.
)page";

// Window keys may hold blanks, as only the commas part them: this list gives "Print preview",
// "Booklet printing", "Pages to print" and "Save format". A key has to match the whole name, so
// "Print" alone finds nothing. Order 30 makes this the first page of its section, before email
// (31) and history (32).
constexpr const char* kPrinting = R"page(<!-- order: 30; section: Printing and sharing; windows: Print preview, Booklet printing, Pages to print, Save format -->
# Printing, PDFs and Word

## Print preview

**Print preview** ([open it](cmd:print.preview)) shows the reports of the chosen pupils exactly as they will print, page by page.

## Printing

<kbd>Ctrl+P</kbd> prints the chosen pupils' reports on your default printer; the **Print** menu also prints everyone listed, or booklets: the pages of each report in the order that folds into a booklet. **Pages to print** chooses which pages of each report go to the printer.

Printers are the ones your computer's printing system knows; add one in your desktop's printer settings.

## PDF

**Report as PDF** saves one PDF per pupil, or one file for everyone, in a folder chosen with the file chooser. The PDF looks the same as the printed page.

## Word

Reports can also be saved as Word documents, for a school that edits them further. **Save format** chooses between one document per pupil and one for the class.

## Email

Reports can be emailed to parents as PDFs: see [Emailing reports](email).
)page";

// A key combination is written inside a single kbd pair, so "Ctrl+Page Down" becomes one Key run
// with the blank in it, and not a run for each key. The same two shortcuts are in the keyboard
// page's table, and both places have to change together. The links rely on the ids batchscribe and
// admin-people.
constexpr const char* kPupilList = R"page(<!-- order: 10; section: Writing reports; windows: Pupils, pupildlg -->
# The pupil list

The **Pupils** panel lists the pupils of the open class with a tick beside each finished report. Click a name to show that pupil's report.

## Moving between pupils

- <kbd>Ctrl+Page Down</kbd> goes to the next pupil, <kbd>Ctrl+Page Up</kbd> to the one before.
- The arrow keys move up and down the list while it has the focus.

## Several pupils at once

Hold <kbd>Ctrl</kbd> and click to choose several pupils, or <kbd>Shift</kbd> and click to choose a run of them. Each chosen pupil's report opens in a tab of its own, and printing, PDFs and [BatchScribe](batchscribe) work on all of them.

## Sorting

Click the sort button above the list to choose the order the pupils are listed in. The order is kept for next time.

## Adding and changing pupils

Right-click a pupil and choose **Edit pupil details** to change a name, the pronouns used for the pupil, or their details. Whether you may add pupils yourself depends on your school: most leave it to the administrator (see [Teachers and pupils](admin-people)).
)page";

// This is the one page with fenced code. Its two lines become a single Code block whose text is
// both lines joined with a line break; they go into the block's code field instead of runs, so
// nothing in them is read as inline markup. The raw string lets the quotes round "Sam" stand
// without backslashes.
constexpr const char* kScriptsAndAiAccess = R"page(<!-- order: 61; section: Reference; windows: plugins, commandpalette, aiaccess, Script console -->
# Commands, scripts and AI access

Everything Slatewise does from its menus is also a command with a name, such as `pupil.next` or `print.preview`. Commands can be typed, put in scripts, or used by AI programs you trust.

## The command palette

<kbd>Ctrl+Shift+P</kbd> opens the **Command palette** ([open it](cmd:window.palette)). Type part of a command's name or title and press <kbd>Enter</kbd>. A command can take settings:

```
pupil.select name="Sam"
view.zoom zoom=1.5
```

## Scripts and macros

A macro records the commands you run and plays them back. Scripts are small programs that run commands and react to what happens in the program; the **Script console** runs them a line at a time.

## Plugins

Plugins are scripts that add their own menu items. Only install plugins from people you trust: a plugin can do anything you can.

## AI access

**AI access** lets an AI program on this computer use Slatewise's commands, for example to fill in grades for you. It is off until you switch it on, and you choose what the AI may do: only read, write reports, or more.
)page";

// A ">" makes a quote only at the start of a line; the one inside "Help > Sign out" stays part of
// the bold text. Order 2 puts this page after getting-started (1), and the two make up the whole
// Getting started section.
constexpr const char* kSigningIn = R"page(<!-- order: 2; section: Getting started; windows: signin -->
# Signing in

When Slatewise starts it shows three cards: **Enter a school code**, **Demonstration school** and **Help**. Your school's administrator gives you the school code; after that, choose your name from the list and type your password.

## The demonstration school

The demonstration school is a made-up school with its own classes and pupils. Nothing you write there goes anywhere, so it is a safe place to try things out. It is also what the tutorials use.

## Options

**Options** under the password box holds the connection settings: the school server's addresses, whether the connection is encrypted, and a proxy if your school needs one. Leave them alone unless your administrator tells you otherwise.

Slatewise keeps your password in your desktop's keyring when you tick **Remember me**, and never in a file of its own. Untick it and the password is asked for every time.

## Working without the internet

If the school server can't be reached, Slatewise offers to open the copy of your reports kept on this computer. You can write as usual; the status bar shows **Offline**. Your changes are sent the next time you sign in with a connection.

## Signing out

Choose **Help > Sign out**. Anything waiting is sent first; when it can't be, Slatewise tells you and keeps it on this computer for next time.
)page";

// The list is numbered by hand, since a Numbered block keeps the number written in the text. A
// step put in between means renumbering those after it. For "2. **Ignore** it this time;"
// ListItemPrefix returns 3 (one digit, the full stop and the blank) and sets number to 2; the rest
// is then parsed as inline text.
constexpr const char* kSpelling = R"page(<!-- order: 15; section: Writing reports; windows: Spellchecker -->
# Spelling and word choice

Slatewise checks spelling as you type and underlines words it doesn't know in red. Right-click one for suggestions.

## The Spellchecker

The **Spellchecker** ([open it](cmd:spelling.check)) goes through the report word by word. For each word it doesn't know you can:

1. **Change** it to the suggestion chosen;
2. **Ignore** it this time;
3. **Add** it to your own words, so it is never marked again.

Pupils' names are never marked. The dictionary is British English unless your school chose another.
)page";

// The teachers' panels (Banks, Statements) and the administrator's window (adm_banks) share this
// page, so the administrator's part stands under its own heading at the end. The section name has
// to be spelt exactly as in the other Writing reports pages to put the page in the same group.
constexpr const char* kStatementBanks = R"page(<!-- order: 14; section: Writing reports; windows: Banks, Statements, adm_banks -->
# Statement banks

A statement bank is a collection of ready-made sentences, sorted by subject and topic. The **Statement banks** panel lists the banks; the **Statements** panel shows the sentences of the topic you chose.

## Using a statement

Double-click a statement, or drag it onto the page, to add it to the section you are in. Names and pronouns in it (`[He/She]`) fit the pupil at once.

## Curriculum, General and Favourites

- **Curriculum** banks follow the subjects your school teaches.
- **General** banks are about effort, behaviour and attitude.
- **Favourites** are sentences you kept from your own writing with **Add to favourites**.

## New and your own banks

Slatewise looks for new and updated banks when you sign in; you can also choose **Check for new statement banks**. Your favourites are kept with your sign-in and follow you to another computer.

## For the administrator

**Admin > Statement banks** chooses which banks your school's teachers see, and adds the school's own.
)page";

// Two window keys here are whole phrases, "Changed by someone else" and "Not saved", and rewording
// them in this list would stop the lookup for those windows from finding the page. The help
// website's link is the only one in these texts with a web address as its target. Order 70 is the
// highest, so this page ends the sorted list.
constexpr const char* kTroubleshooting = R"page(<!-- order: 70; section: Reference; windows: Changed by someone else, Not saved -->
# Troubleshooting

## "Not saved" or "Changes waiting to save"

Your changes are safe on this computer but haven't reached the school server yet, usually because the connection dropped. Slatewise keeps trying; <kbd>Ctrl+S</kbd> tries at once. You can go on working, and even close the program: what waits is sent at your next sign-in.

## "Changed by someone else"

Another teacher changed the same section while you were writing. Slatewise shows both texts: keep yours, keep theirs, or copy what you need from one into the other. Nothing is thrown away: both are in the [history](history).

## A section is greyed out

The section is locked: its report set has been closed, the section was marked finished by someone else, or it belongs to a subject you don't teach. Ask your administrator if it should be open.

## Pink on the page

Pink marks something on the page that needs you: text that doesn't fit its box, or a word in square brackets Slatewise doesn't know. Shorten the text, or check how the tag is written: see [Names and pronouns](markup).

## Names or pronouns are wrong

Check the pupil's pronouns in **Edit pupil details**, and that the text uses `[He/She]` and the rest rather than a typed name: see [Names and pronouns](markup).

## Crash reports

If Slatewise stops unexpectedly it writes a crash report on this computer. The next time it starts it offers to send the report to us: it holds where in the program the fault was, never your pupils' reports. You can look at what would be sent first, or delete it.

## Getting help from us

The [help website](https://help.slatewise.example/) (also **Help on the website** in the Help menu) has these pages and the ways to contact us. Tell us the release you use (in **About**) and what you did just before the problem.
)page";

// The section holds this page alone and has the same name as its title. The two come from
// different places: the section from the opening comment and the title from the "#" heading, so
// changing one leaves the other as it was. Getting-started links here by the id "tutorials".
constexpr const char* kTutorials = R"page(<!-- order: 50; section: Tutorials; windows: voiceswindow, tutorialvideo, tutorialwatch, tutorialrec, followbar -->
# Tutorials

The tutorials show you round Slatewise in the demonstration school: the pointer moves by itself and a voice explains each step. Your own school's reports are never touched.

## While a tutorial plays

Press <kbd>Space</kbd> to pause and <kbd>Esc</kbd> to stop. The bar at the top shows the step you are on.

## Follow along

In **Follow along** the tutorial waits for you to do each step yourself, and shows where to click.

## Watch an AI present one

An AI can present a tutorial and answer your questions as it goes, when your school allows AI.

## The voice

The voice is made on this computer by the speech program installed with Slatewise. **Voices** chooses another voice or its speed.

## Making tutorials and videos

Tutorials can be recorded from what you do and saved as videos to share with colleagues.
)page";

// The last paragraph is the only quote in these pages: the "> " at the start of its line makes a
// Quote block, whose runs are a Bold "Tip:" and the Text after it. The link "check now" runs a
// command, so it too depends on the page being parsed as built-in.
constexpr const char* kUpdates = R"page(<!-- order: 65; section: Reference; windows: updates -->
# Updates

Slatewise can check for a newer release and install it for you.

## How updates are checked

Once a day, and when you choose **Help > Check for updates...** ([check now](cmd:help.check_updates)), Slatewise asks the release site whether there is a newer release. A new release is downloaded in the background and checked against its signature before anything is installed; then the Help menu offers **Update to release**, and the program restarts into it.

If your copy was installed with your system's package manager, updates come through that instead, and the Updates window says so.

> **Tip:** your work is sent to the school server before the program restarts, so you can update at any time.
)page";

// Although last in the file, this page has order 11 and is listed second in its section, after
// pupil-list (10). It links to markup, editing-menu, ai and manager by their ids. The shortcuts
// for undo, zoom and the next section are also in the keyboard page, so the two have to be kept in
// step.
constexpr const char* kWriting = R"page(<!-- order: 11; section: Writing reports; windows: Report, Section -->
# Writing a report

Each report is a page laid out by your school, with a box for each section: a subject, a comment, a grid of grades.

## On the page

Click a section's box to start typing in it. The box grows as you write and shows when it is full. <kbd>Tab</kbd> moves to the next section.

## Typing names and pronouns

Write `[He/She]`, `[his/her]` and `[him/her]` where the pupil's name or pronoun goes: Slatewise puts in the right words for each pupil. This is what lets one sentence work for everyone; see [Names and pronouns](markup).

## The right-click menu

Right-click in a section for spelling suggestions, AI help, favourites and more: see [The right-click menu](editing-menu) and [AI](ai).

## Undo

<kbd>Ctrl+Z</kbd> undoes your last change and <kbd>Ctrl+Y</kbd> puts it back. Undo reaches back through the whole session, across pupils.

## Section text

The **Section text** panel shows the section you are in as plain text, with its markup, and the count of characters it may hold.

## Zoom

<kbd>Ctrl+=</kbd> and <kbd>Ctrl+-</kbd> zoom the page; <kbd>Ctrl+0</kbd> shows it at its actual size.

## Grids

A grid is a table of boxes for grades or ticks. Click a box to choose from its values, or type one. Some grids are filled from [assessments](manager).
)page";

}

// Gives the unparsed texts; parsing and sorting are ParseBuiltinPages' part. The order of this
// table would decide between pages of equal order, but the orders above all differ, so at present
// it has no effect on the contents.
const std::vector<PageSource>& BuiltinPageSources()
{
    // Built on the first call and kept for later ones; C++ makes this first initialisation happen
    // once even if several threads call together. A page needs both its constant above and a row
    // here, because the id is given nowhere in the text itself. The id is what other pages' links
    // use, and a row pairing an id with the wrong constant would compile without complaint. New
    // rows go in at their alphabetical place.
    static const std::vector<PageSource> sources = {
        { "admin-people", kAdminPeople },
        { "admin-school", kAdminSchool },
        { "ai", kAi },
        { "batchscribe", kBatchscribe },
        { "editing-menu", kEditingMenu },
        { "email", kEmail },
        { "getting-started", kGettingStarted },
        { "history", kHistory },
        { "keyboard", kKeyboard },
        { "layouts", kLayouts },
        { "manager", kManager },
        { "markup", kMarkup },
        { "printing", kPrinting },
        { "pupil-list", kPupilList },
        { "scripts-and-ai-access", kScriptsAndAiAccess },
        { "signing-in", kSigningIn },
        { "spelling", kSpelling },
        { "statement-banks", kStatementBanks },
        { "troubleshooting", kTroubleshooting },
        { "tutorials", kTutorials },
        { "updates", kUpdates },
        { "writing", kWriting },
    };
    // Returned by reference, so a call copies nothing. The rows hold plain pointers to string
    // literals, which last as long as the program, so a copied PageSource stays valid on its own.
    // The vector itself is destroyed with the other static objects at exit, and destructors that
    // run after that must not use it.
    return sources;
}

}
