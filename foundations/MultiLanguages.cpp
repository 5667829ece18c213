/*
 * Each text function builds a five-entry table of its translations and passes it to Pick, which
 * chooses one by the current language. The language itself is held only as a code in Language;
 * GetLanguage turns it into an index on each call, and SetLanguage turns an index back into a
 * code. A change of language therefore shows in the next text requested, while a view handed out
 * earlier keeps its old wording. The order of the languages is the contract that ties the code
 * table, the name list and every text table together.
 */
#include "foundations/MultiLanguages.h"

namespace {

// One key's texts, in index order: en, ru, es, de, pt.
using Texts = std::array<std::string_view, 5>;

// The position of a code here is its language index. Moving or inserting one means reordering
// GetLanguages and every text table in the same way, or players would get texts in the wrong
// language.
constexpr std::array<std::string_view, 5> kCodes = {MultiLanguages::English, MultiLanguages::Russian,
                                                    MultiLanguages::Spanish, MultiLanguages::Deutsch,
                                                    MultiLanguages::Portugal};

// The subscript is unchecked, but GetLanguage returns only 0 to 4. The table is a temporary of the
// caller, yet the returned view stays valid after it is gone, because it refers to a string
// literal.
std::string_view Pick(const Texts& texts) { return texts[MultiLanguages::GetLanguage()]; }

}  // namespace

std::array<std::string_view, 5> MultiLanguages::GetLanguages() {
  // A view's size counts bytes, not letters: in UTF-8 the seven letters of the Russian name take
  // 14 bytes.
  return {"English", "Русский", "Español", "Deutsch", "Portugal"};
}

int MultiLanguages::GetLanguage() {
  // The search starts at 1 because 0 is also the fallback: "en" matches nothing in the loop and
  // ends at 0 just as an unknown code does. The comparison is exact, so "RU" or "ru-RU" gives
  // English too.
  for (int i = 1; i < static_cast<int>(kCodes.size()); ++i) {
    if (Language == kCodes[i]) return i;
  }
  return 0;
}

void MultiLanguages::SetLanguage(int language) {
  // Both bounds are tested before the table is read, so -1 and 5 set "en" while 4 sets "pt". Only
  // the code in memory changes here; nothing is stored.
  Language = language >= 0 && language < static_cast<int>(kCodes.size()) ? kCodes[language] : English;
}

std::string_view MultiLanguages::START_GAME() {
  // With Language "es" the index is 2 and the result is "Comenzar juego". All five entries are
  // needed: a shorter list would still compile, and the languages at its end would get an empty
  // text.
  return Pick({"Start game", "Начать игру", "Comenzar juego", "Spiel starten", "Iniciar jogo"});
}
std::string_view MultiLanguages::SETTINGS() {
  return Pick({"Settings", "Настройки", "Ajustes", "Einstellungen", "Configurações"});
}
std::string_view MultiLanguages::MORE_GAMES() {
  return Pick({"More games", "Другие игры", "Más juegos", "Weitere Spiele", "Mais jogos"});
}
std::string_view MultiLanguages::EXIT() { return Pick({"Exit", "Выход", "Salir", "Beenden", "Sair"}); }
std::string_view MultiLanguages::QUALITY() { return Pick({"Quality", "Качество", "Calidad", "Qualität", "Qualidade"}); }
std::string_view MultiLanguages::LANGUAGE() { return Pick({"Language", "Язык", "Idioma", "Sprache", "Idioma"}); }
std::string_view MultiLanguages::INVENTORY() {
  return Pick({"Inventory", "Инвентарь", "Inventario", "Inventar", "Inventário"});
}
std::string_view MultiLanguages::SHOP() { return Pick({"Shop", "Магазин", "Tienda", "Laden", "Loja"}); }
std::string_view MultiLanguages::CLOSE() { return Pick({"Close", "Закрыть", "Cerrar", "Schließen", "Fechar"}); }
// Equal words are repeated, since a language is found by its position alone.
std::string_view MultiLanguages::PAUSE() { return Pick({"Pause", "Пауза", "Pausa", "Pause", "Pausa"}); }
std::string_view MultiLanguages::RESUME() {
  return Pick({"Resume", "Продолжить", "Reanudar", "Fortsetzen", "Continuar"});
}
std::string_view MultiLanguages::MAIN_MENU() {
  return Pick({"Main menu", "Главное меню", "Menú principal", "Hauptmenü", "Menu principal"});
}
std::string_view MultiLanguages::RESTART_GAME() {
  return Pick({"Restart game", "Начать заново", "Reiniciar juego", "Spiel neu starten", "Reiniciar jogo"});
}
std::string_view MultiLanguages::START_MESSAGE() {
  return Pick({"Get ready!", "Приготовьтесь!", "¡Prepárate!", "Mach dich bereit!", "Prepare-se!"});
}
std::string_view MultiLanguages::SPAWN_MESSAGE() {
  return Pick({"Zombies are coming...", "Зомби идут...", "Los zombis se acercan...", "Die Zombies kommen...",
               "Os zumbis estão chegando..."});
}
std::string_view MultiLanguages::SHOP_MESSAGE() {
  // The comma after each literal matters: without it the compiler joins two neighbouring literals
  // into one text, and the later languages move up a place.
  return Pick({"The wave is over. The door to the shop is open again.",
               "Волна окончена. Дверь в магазин снова открыта.",
               "La oleada ha terminado. La puerta de la tienda vuelve a estar abierta.",
               "Die Welle ist vorbei. Die Tür zum Laden ist wieder offen.",
               "A onda acabou. A porta da loja está aberta novamente."});
}
std::string_view MultiLanguages::GAME_OVER_MESSAGE() {
  return Pick({"You died...", "Вы погибли...", "Has muerto...", "Du bist gestorben...", "Você morreu..."});
}
std::string_view MultiLanguages::SKIP() { return Pick({"Skip", "Пропустить", "Saltar", "Überspringen", "Pular"}); }
std::string_view MultiLanguages::TUTORIAL() {
  // Four of the five entries are the same word, and each still has to hold its place.
  return Pick({"Tutorial", "Обучение", "Tutorial", "Tutorial", "Tutorial"});
}
std::string_view MultiLanguages::INTERNET_MESSAGE() {
  // The line breaks carry no meaning here; two languages share the first line, and only the order
  // of the entries counts.
  return Pick(
      {"This feature works only when the Internet is on", "Эта функция работает только при подключении к Интернету",
       "Esta función solo funciona con conexión a Internet", "Diese Funktion ist nur mit Internetverbindung verfügbar",
       "Este recurso só funciona com a Internet ligada"});
}
std::string_view MultiLanguages::ERROR_MESSAGE() {
  return Pick({"An unknown error occurred, please try again later...",
               "Произошла неизвестная ошибка, попробуйте позже...",
               "Se produjo un error desconocido, inténtalo más tarde...",
               "Ein unbekannter Fehler ist aufgetreten, bitte versuche es später noch einmal...",
               "Ocorreu um erro desconhecido, tente novamente mais tarde..."});
}
std::string_view MultiLanguages::ERROR_SERVER() {
  return Pick({"There was an error downloading the data, please try again later...",
               "Ошибка загрузки данных, попробуйте позже...",
               "Se produjo un error al descargar los datos, inténtalo más tarde...",
               "Beim Herunterladen der Daten ist ein Fehler aufgetreten, bitte versuche es später noch einmal...",
               "Ocorreu um erro ao baixar os dados, tente novamente mais tarde..."});
}
std::string_view MultiLanguages::GAME_TUTORIAL_1() {
  // The tutorial texts are independent functions. Nothing here remembers which step was shown, so
  // the caller decides their order and timing.
  return Pick({"Welcome to the game!", "Добро пожаловать в игру!", "¡Bienvenido al juego!", "Willkommen im Spiel!",
               "Bem-vindo ao jogo!"});
}
std::string_view MultiLanguages::GAME_TUTORIAL_2() {
  return Pick({"Come to the door, from which zombies will come.", "Подойдите к двери, из которой придут зомби.",
               "Acércate a la puerta por la que vendrán los zombis.",
               "Geh zu der Tür, aus der die Zombies kommen werden.", "Vá até a porta de onde os zumbis virão."});
}
std::string_view MultiLanguages::GAME_TUTORIAL_3() {
  return Pick({"Hold the button to block the passage from the zombies.",
               "Удерживайте кнопку, чтобы закрыть проход от зомби.",
               "Mantén pulsado el botón para bloquear el paso a los zombis.",
               "Halte die Taste gedrückt, um den Durchgang vor den Zombies zu versperren.",
               "Segure o botão para bloquear a passagem dos zumbis."});
}
std::string_view MultiLanguages::GAME_TUTORIAL_4() {
  return Pick({"Zombies are coming! Kill them, protect yourself!", "Зомби идут! Убейте их, защитите себя!",
               "¡Vienen los zombis! ¡Mátalos y protégete!", "Die Zombies kommen! Töte sie und schütze dich!",
               "Os zumbis estão chegando! Mate-os e proteja-se!"});
}
std::string_view MultiLanguages::GAME_TUTORIAL_5() {
  return Pick({"You survived this wave! Go into the store to buy weapons more seriously.",
               "Вы пережили эту волну! Зайдите в магазин и купите оружие посерьёзнее.",
               "¡Has sobrevivido a esta oleada! Entra en la tienda y compra armas más potentes.",
               "Du hast diese Welle überlebt! Geh in den Laden und kaufe stärkere Waffen.",
               "Você sobreviveu a esta onda! Vá à loja e compre armas mais poderosas."});
}
std::string_view MultiLanguages::GAME_TUTORIAL_6() {
  return Pick({"Go back and continue to defend yourself against the zombies. Save this world!",
               "Возвращайтесь и продолжайте защищаться от зомби. Спасите этот мир!",
               "Vuelve y sigue defendiéndote de los zombis. ¡Salva este mundo!",
               "Geh zurück und verteidige dich weiter gegen die Zombies. Rette diese Welt!",
               "Volte e continue se defendendo dos zumbis. Salve este mundo!"});
}
std::string_view MultiLanguages::LEVEL_SHOP_MESSAGE() {
  // The sentence stops at the preposition in all five languages and has no trailing space, so a
  // caller that puts an amount after it must add the space itself.
  return Pick({"Do you want to open a passage to this level for", "Хотите открыть проход на этот уровень за",
               "¿Quieres abrir el paso a este nivel por", "Möchtest du den Durchgang zu diesem Level öffnen für",
               "Deseja abrir a passagem para este nível por"});
}
std::string_view MultiLanguages::YES() { return Pick({"Yes", "Да", "Sí", "Ja", "Sim"}); }
std::string_view MultiLanguages::NO() { return Pick({"No", "Нет", "No", "Nein", "Não"}); }
std::string_view MultiLanguages::ZOMBIES() { return Pick({"Zombies", "Зомби", "Zombies", "Zombies", "Zumbis"}); }
std::string_view MultiLanguages::ZOMBIE_COUNT() {
  // Only the label, without a placeholder; the number has to be shown separately.
  return Pick({"Kill count", "Убито", "Muertes", "Abschüsse", "Abates"});
}
std::string_view MultiLanguages::SCORE() { return Pick({"Score", "Очки", "Puntos", "Punkte", "Pontos"}); }
std::string_view MultiLanguages::CURRENT_WAVE() { return Pick({"Wave", "Волна", "Oleada", "Welle", "Onda"}); }
std::string_view MultiLanguages::RECOVERY() {
  // The note about the advertisement is part of the text in each language, so a caller need not
  // add it.
  return Pick({"Recovery (advertisement)", "Восстановление (реклама)", "Recuperación (anuncio)",
               "Wiederbelebung (Werbung)", "Recuperação (anúncio)"});
}
std::string_view MultiLanguages::SCORE_TABLE() {
  // An unsupported code such as "fr" gives index 0 and so "Rating".
  return Pick({"Rating", "Рейтинг", "Clasificación", "Rangliste", "Classificação"});
}
