// The game's monsters, in the game's own order. The catalogue reads only the
// names, and slots its extra tiles (Cerberus, Charon) in between the entries.
#include "monst.h"

// Holds the monster names by index, and the index is what gives each monster its tile. tilename
// walks entries 0 to 582 and numbers tiles as it goes, so entry 43, "hell hound", is tile 43,
// Cerberus takes 44 and entry 44, "wolverine", moves to 45. Inserting, removing or swapping an
// entry therefore renames later tiles and shifts the predecessor numbers in `conditionals`. Names
// may repeat, as "werejackal" does, so a name alone does not identify a tile. NUMMONS must change
// with the rows: a surplus row fails to compile, but a shortfall silently leaves null names at the
// end.
constexpr permonst mons[NUMMONS + 1] = {
    // ants and other insects
    {"giant ant"}, {"killer bee"}, {"soldier ant"}, {"fire ant"}, {"snow ant"}, {"giant beetle"},
    {"tsetse fly"}, {"queen bee"}, {"yellow jacket"}, {"black wasp"}, {"migo drone"},
    {"migo warrior"}, {"migo queen"},
    // blobs
    {"acid blob"}, {"quivering blob"}, {"jiggling blob"}, {"lava blob"}, {"static blob"},
    {"burbling blob"}, {"gelatinous cube"},
    // cockatrices
    {"chickatrice"}, {"cockatrice"}, {"pyrolisk"},
    // dogs and other canines
    {"jackal"}, {"fox"}, {"coyote"}, {"werejackal"}, {"little dog"}, {"dingo puppy"}, {"dingo"},
    {"dog"}, {"large dog"}, {"large dingo"}, {"pit bull"}, {"wild dog"}, {"death dog"}, {"wolf"},
    {"dire wolf"}, {"werewolf"}, {"winter wolf cub"}, {"hell hound pup"}, {"warg"},
    {"winter wolf"}, {"hell hound"}, {"wolverine"}, {"shadow wolf"},
    // floating eyes and spheres
    {"gas spore"}, {"floating eye"}, {"evil eye"}, {"freezing sphere"}, {"flaming sphere"},
    {"shocking sphere"}, {"acid sphere"}, {"beholder"},
    // felines
    {"kitten"}, {"housecat"}, {"wildcat"}, {"jaguar"}, {"lynx"}, {"panther"}, {"werepanther"},
    {"large cat"}, {"leopard"}, {"lion"}, {"tiger"}, {"weretiger"}, {"sabre-toothed tiger"},
    {"displacer beast"}, {"hellcat"},
    // gremlins and gargoyles
    {"gremlin"}, {"gargoyle"}, {"winged gargoyle"},
    // dwarves, hobbits and other humanoids
    {"hobbit"}, {"dwarf"}, {"bugbear"}, {"gnoll"}, {"dwarf lord"}, {"duergar"}, {"dwarf king"},
    {"deep one"}, {"deeper one"}, {"deepest one"}, {"mind flayer"}, {"master mind flayer"},
    // imps and minor demons
    {"manes"}, {"homunculus"}, {"imp"}, {"lemure"}, {"nupperibo"}, {"quasit"}, {"dretch"},
    {"mephit"}, {"tengu"},
    // jellies
    {"blue jelly"}, {"spotted jelly"}, {"clear jelly"}, {"ochre jelly"}, {"rancid jelly"},
    // kobolds
    {"kobold"}, {"swamp kobold"}, {"large kobold"}, {"rock kobold"}, {"kobold lord"},
    {"kobold shaman"},
    // leprechauns
    {"leprechaun"},
    // mimics
    {"small mimic"}, {"large mimic"}, {"giant mimic"},
    // nymphs
    {"water nymph"}, {"wood nymph"}, {"mountain nymph"}, {"dryad"},
    // orcs
    {"goblin"}, {"hobgoblin"}, {"orc"}, {"hill orc"}, {"snaga"}, {"Mordor orc"}, {"Uruk-hai"},
    {"orc shaman"}, {"orc-captain"},
    // piercers
    {"rock piercer"}, {"iron piercer"}, {"glass piercer"},
    // quadrupeds
    {"rabbit"}, {"jackalope"}, {"sheep"}, {"goat"}, {"deer"}, {"rothe"}, {"wild boar"},
    {"giant badger"}, {"bull"}, {"elk"}, {"musk ox"}, {"bison"}, {"camel"}, {"rhinoceros"},
    {"mumak"}, {"leocrotta"}, {"manticore"}, {"chimera"}, {"wumpus"}, {"titanothere"},
    {"baluchitherium"}, {"mastodon"},
    // rodents
    {"sewer rat"}, {"giant rat"}, {"black rat"}, {"pack rat"}, {"rabid rat"}, {"wererat"},
    {"rock mole"}, {"woodchuck"}, {"porcupine"}, {"giant beaver"},
    // spiders, centipedes and scorpions
    {"cave spider"}, {"centipede"}, {"recluse spider"}, {"giant tick"}, {"werespider"},
    {"giant centipede"}, {"tarantula"}, {"giant spider"}, {"ettercap"}, {"phase spider"},
    {"scorpion"}, {"giant scorpion"},
    // trappers and lurkers
    {"lurker above"}, {"trapper"},
    // unicorns and horses
    {"white unicorn"}, {"gray unicorn"}, {"black unicorn"}, {"pony"}, {"mule"}, {"zebra"},
    {"horse"}, {"warhorse"}, {"hippogriff"}, {"pegasus"}, {"nightmare"},
    // vortices
    {"fog cloud"}, {"dust vortex"}, {"ice vortex"}, {"energy vortex"}, {"steam vortex"},
    {"fire vortex"},
    // worms
    {"rot grub"}, {"baby long worm"}, {"baby purple worm"}, {"giant slug"}, {"giant leech"},
    {"long worm"}, {"carrion crawler"}, {"purple worm"},
    // grid bugs and xan
    {"grid bug"}, {"spark bug"}, {"arc bug"}, {"giant louse"}, {"xan"},
    // lights
    {"yellow light"}, {"will-o-wisp"}, {"black light"},
    // zruty
    {"zruty"},
    // angelic beings
    {"couatl"}, {"Aleax"}, {"movanic deva"}, {"monadic deva"}, {"Angel"}, {"ki-rin"},
    {"astral deva"}, {"planetar"}, {"Archon"}, {"solar"},
    // bats and birds
    {"bat"}, {"giant bat"}, {"crow"}, {"raven"}, {"hawk"}, {"vampire bat"}, {"giant owl"},
    {"giant eagle"}, {"roc"}, {"nightgaunt"}, {"phoenix"},
    // centaurs
    {"plains centaur"}, {"forest centaur"}, {"mountain centaur"},
    // dragons, young then grown
    {"baby gray dragon"}, {"baby silver dragon"}, {"baby shimmering dragon"}, {"baby deep dragon"},
    {"baby red dragon"}, {"baby white dragon"}, {"baby orange dragon"}, {"baby black dragon"},
    {"baby blue dragon"}, {"baby green dragon"}, {"baby yellow dragon"}, {"baby gold dragon"},
    {"baby bronze dragon"}, {"gray dragon"}, {"silver dragon"}, {"shimmering dragon"},
    {"deep dragon"}, {"red dragon"}, {"white dragon"}, {"orange dragon"}, {"black dragon"},
    {"blue dragon"}, {"green dragon"}, {"yellow dragon"}, {"gold dragon"}, {"bronze dragon"},
    // elementals and stalkers
    {"stalker"}, {"air elemental"}, {"fire elemental"}, {"earth elemental"}, {"water elemental"},
    {"ice elemental"}, {"magma elemental"}, {"lightning elemental"},
    // fungi and molds
    {"lichen"}, {"brown mold"}, {"yellow mold"}, {"green mold"}, {"red mold"}, {"black mold"},
    {"white mold"}, {"shrieker"}, {"gray fungus"}, {"violet fungus"},
    // gnomes
    {"gnome"}, {"gnome lord"}, {"gnomish wizard"}, {"gnome warrior"}, {"gnome king"},
    // giants
    {"giant"}, {"stone giant"}, {"hill giant"}, {"fire giant"}, {"frost giant"}, {"cloud giant"},
    {"storm giant"}, {"ettin"}, {"gug"}, {"titan"}, {"minotaur"},
    // jabberwock
    {"jabberwock"},
    // Kops
    {"Keystone Kop"}, {"Kop Sergeant"}, {"Kop Lieutenant"}, {"Kop Kaptain"},
    // liches
    {"lich"}, {"demilich"}, {"master lich"}, {"arch-lich"},
    // mummies
    {"kobold mummy"}, {"gnome mummy"}, {"orc mummy"}, {"dwarf mummy"}, {"elf mummy"},
    {"human mummy"}, {"gnoll mummy"}, {"ettin mummy"}, {"giant mummy"},
    // nagas, hatchlings then grown
    {"red naga hatchling"}, {"black naga hatchling"}, {"golden naga hatchling"},
    {"guardian naga hatchling"}, {"water naga hatchling"}, {"red naga"}, {"black naga"},
    {"golden naga"}, {"guardian naga"}, {"water naga"},
    // ogres
    {"ogre"}, {"ogre lord"}, {"ogre mage"}, {"ogre king"},
    // puddings and oozes
    {"gray ooze"}, {"brown pudding"}, {"white pudding"}, {"black pudding"}, {"green slime"},
    {"shoggoth"}, {"giant shoggoth"},
    // quantum mechanics
    {"quantum mechanic"}, {"genetic engineer"},
    // rust monsters
    {"rust monster"}, {"disenchanter"},
    // snakes
    {"garter snake"}, {"snake"}, {"water moccasin"}, {"asp"}, {"rattlesnake"}, {"boa"}, {"python"},
    {"pit viper"}, {"weresnake"}, {"cobra"}, {"king cobra"},
    // trolls
    {"troll"}, {"ice troll"}, {"rock troll"}, {"cave troll"}, {"water troll"}, {"Olog-hai"},
    // umber hulk
    {"umber hulk"},
    // vampires
    {"vampire"}, {"vampire lord"}, {"vampire mage"}, {"Vlad the Impaler"},
    // wraiths
    {"barrow wight"}, {"wraith"}, {"Nazgul"},
    // xorn
    {"xaren"}, {"xorn"},
    // apelike creatures
    {"monkey"}, {"baboon"}, {"ape"}, {"owlbear"}, {"yeti"}, {"carnivorous ape"}, {"gorilla"},
    {"sasquatch"},
    // zombies and skeletons
    {"kobold zombie"}, {"gnome zombie"}, {"orc zombie"}, {"dwarf zombie"}, {"elf zombie"},
    {"human zombie"}, {"gnoll zombie"}, {"ettin zombie"}, {"ghoul"}, {"ghast"}, {"giant zombie"},
    {"skeleton"}, {"giant skeleton"},
    // golems
    {"straw golem"}, {"paper golem"}, {"rope golem"}, {"gold golem"}, {"leather golem"},
    {"wax golem"}, {"wood golem"}, {"flesh golem"}, {"clay golem"}, {"mud golem"}, {"stone golem"},
    {"glass golem"}, {"bone golem"}, {"ice golem"}, {"crystal golem"}, {"iron golem"},
    // humans and elves
    {"human"}, {"wererat"}, {"werejackal"}, {"werewolf"}, {"werepanther"}, {"weretiger"},
    {"weresnake"}, {"werespider"}, {"elf"}, {"Woodland-elf"}, {"Green-elf"}, {"Grey-elf"},
    {"drow"}, {"elf-lord"}, {"Elvenking"}, {"doppelganger"}, {"shopkeeper"}, {"guard"},
    {"prisoner"}, {"Oracle"}, {"aligned priest"}, {"high priest"}, {"soldier"}, {"sergeant"},
    {"nurse"}, {"lieutenant"}, {"captain"}, {"general"}, {"watchman"}, {"watch captain"},
    {"mugger"}, {"bandit"}, {"Medusa"}, {"Wizard of Yendor"}, {"Croesus"},
    // ghosts and shades
    {"shadow"}, {"poltergeist"}, {"ghost"}, {"phantom"}, {"spirit"}, {"shade"}, {"spectre"},
    {"banshee"},
    // major demons
    {"water demon"}, {"horned devil"}, {"succubus"}, {"incubus"}, {"erinys"}, {"barbed devil"},
    {"bearded devil"}, {"chain devil"}, {"marilith"}, {"vrock"}, {"hezrou"}, {"babau"}, {"chasme"},
    {"glabrezu"}, {"bone devil"}, {"amnizu"}, {"ice devil"}, {"nalfeshnee"}, {"night hag"},
    {"nycaloth"}, {"bebilith"}, {"pit fiend"}, {"sandestin"}, {"balrog"}, {"Juiblex"},
    {"Yeenoghu"}, {"Kostchtchie"}, {"Orcus"}, {"Baphomet"}, {"Graz'zt"}, {"Pazuzu"}, {"Geryon"},
    {"Dispater"}, {"Mammon"}, {"Belial"}, {"Baalzebub"}, {"Mephistopheles"}, {"Asmodeus"},
    {"Demogorgon"}, {"Death"}, {"Pestilence"}, {"Famine"}, {"mail daemon"}, {"djinni"},
    {"efreeti"}, {"marid"}, {"dao"},
    // sea monsters
    {"jellyfish"}, {"piranha"}, {"lamprey"}, {"barracuda"}, {"shark"}, {"giant eel"},
    {"electric eel"}, {"giant crab"}, {"manta ray"}, {"octopus"}, {"giant squid"}, {"kraken"},
    // lizards and crocodiles
    {"newt"}, {"gecko"}, {"iguana"}, {"baby crocodile"}, {"lizard"}, {"gila monster"},
    {"chameleon"}, {"monitor lizard"}, {"giant turtle"}, {"crocodile"}, {"alligator"},
    {"salamander"},
    // player monsters, one per role and form
    {"archeologist"}, {"barbarian"}, {"caveman"}, {"cavewoman"}, {"flame mage"}, {"healer"},
    {"ice mage"}, {"knight"}, {"monk"}, {"necromancer"}, {"priest"}, {"priestess"}, {"ranger"},
    {"rogue"}, {"samurai"}, {"tourist"}, {"undead slayer"}, {"valkyrie"}, {"yeoman"}, {"wizard"},
    // quest leaders
    {"Lord Carnarvon"}, {"Pelias"}, {"Shaman Karnov"}, {"High Flame Mage"}, {"Hippocrates"},
    {"High Ice Mage"}, {"King Arthur"}, {"Grand Master"}, {"Dark Lord"}, {"Arch Priest"},
    {"Orion"}, {"Master of Thieves"}, {"Lord Sato"}, {"Twoflower"}, {"Van Helsing"}, {"Norn"},
    {"Chief Yeoman Warder"}, {"Neferet the Green"},
    // quest nemeses
    {"Minion of Huhetotl"}, {"Thoth Amon"}, {"Chromatic Dragon"}, {"Water Mage"}, {"Cyclops"},
    {"Earth Mage"}, {"Ixoth"}, {"Master Kaen"}, {"Maugneshaagar"}, {"Nalzok"}, {"Scorpius"},
    {"Master Assassin"}, {"Ashikaga Takauji"}, {"Count Dracula"}, {"Lord Surtur"},
    {"Colonel Blimp"}, {"Dark One"},
    // quest guardians
    {"student"}, {"chieftain"}, {"neanderthal"}, {"igniter"}, {"attendant"}, {"froster"}, {"page"},
    {"abbot"}, {"embalmer"}, {"acolyte"}, {"hunter"}, {"thug"}, {"ninja"}, {"roshi"}, {"guide"},
    {"exterminator"}, {"warrior"}, {"yeoman warder"}, {"apprentice"},
    {""},  // end entry: the walk is bounded by NUMMONS and never reads it
};
